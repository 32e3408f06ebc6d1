#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The udev rule of the lirandol-cli package: every line is one udev can read (KEY, KEY{attribute}
# with an operator and a quoted value, separated by commas), every GOTO has its LABEL, each id is
# four lower-case hex digits as sysfs writes them, and the adapters are those the command-line page's udev
# section lists, in the form `ports -v` prints.
#   UdevRuleTest.sh RULES PAGE
set -euo pipefail
rules=$1
page=$2
status=0
fail() {
    echo "UdevRuleTest: $*" >&2
    status=1
}

key='[A-Z_]+(\{[A-Za-z0-9_]+\})?'
pair="$key(==|!=|\+=|=|:=)\"[^\"]*\""
line_re="^$pair(, $pair)*$"
labels=$(sed -n 's/^LABEL="\([^"]*\)"$/\1/p' "$rules")
number=0
while IFS= read -r line; do
    number=$((number + 1))
    [[ -z $line || $line == \#* ]] && continue
    [[ $line =~ $line_re ]] || fail "line $number is not a udev rule: $line"
    for target in $(grep -o 'GOTO="[^"]*"' <<<"$line" | sed 's/GOTO="\(.*\)"/\1/'); do
        grep -qx -- "$target" <<<"$labels" || fail "line $number: GOTO $target has no LABEL"
    done
done <"$rules"

# "0403:6001" for each product of each vendor line, sorted.
rule_ids=$(sed -n 's/.*ATTRS{idVendor}=="\([^"]*\)", ATTRS{idProduct}=="\([^"]*\)".*/\1 \2/p' \
    "$rules" | while read -r vendor products; do
        for product in ${products//|/ }; do
            echo "$vendor:$product"
        done
    done | sort)
[[ -n $rule_ids ]] || fail "no adapter ids in $rules"
if grep -vqE '^[0-9a-f]{4}:[0-9a-f]{4}$' <<<"$rule_ids"; then
    fail "ids that are not four lower-case hex digits: $(grep -vE '^[0-9a-f]{4}:[0-9a-f]{4}$' <<<"$rule_ids" | tr '\n' ' ')"
fi
for needed in 'TAG+="uaccess"' 'ENV{ID_MM_DEVICE_IGNORE}="1"' 'SUBSYSTEM!="tty"'; do
    grep -qF -- "$needed" "$rules" || fail "the rule lacks $needed"
done
# The rule's number sorts before 73-seat-late.rules, which grants the uaccess tag's access.
name=$(basename "$rules")
[[ $name < 73-seat-late.rules ]] || fail "$name sorts after 73-seat-late.rules"

page_ids=$(sed -n '/^## Access to the ports (udev)/,/^## /p' "$page" | { grep '^|' || true; } |
    { grep -oE '\b[0-9A-F]{4}:[0-9A-F]{4}\b' || true; } | tr 'A-F' 'a-f' | sort)
if [[ $rule_ids != "$page_ids" ]]; then
    fail "the rule's ids and the page's differ:"
    diff <(echo "$rule_ids") <(echo "$page_ids") >&2 || true
fi
exit $status
