#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A manual page as help2man made it from the program's help: its SYNOPSIS is the help's usage
# line, its EXIT STATUS lists every status the help lists, and it has the description in
# paragraphs, the help's examples and the udev rule under FILES.
#   ManPageTest.sh PAGE.1.gz PROGRAM HELP-OPTION
set -euo pipefail
export LC_ALL=C.UTF-8
page=$1
program=$2
option=$3
name=$(basename "$program")
roff=$(zcat "$page")
text=$(MANWIDTH=200 man -l "$page" 2>/dev/null)
help=$("$program" "$option")
failures=0
fail() {
    echo "FAIL: $name(1): $*"
    failures=$((failures + 1))
}
section() {  # the rendered section $1, without its heading
    awk -v want="$1" '/^[A-Z]/ { on = ($0 == want); next } on' <<<"$text"
}

usage=$(sed -n 's/^Использование: //p' <<<"$help")
synopsis=$(section SYNOPSIS | sed 's/^ *//; /^$/d')
[[ $synopsis == "$usage" ]] || fail "SYNOPSIS '$synopsis' is not the help's usage line '$usage'"

statuses=$(sed -n '/^Коды завершения:$/,/^$/p' <<<"$help" | awk '/^  [0-9]/ {print $1}')
[[ -n $statuses ]] || fail "the help lists no exit status"
exit_section=$(section "EXIT STATUS")
listed=$(awk '/^ +[0-9]/ {print $1}' <<<"$exit_section")
for status in $statuses 2 128+n; do
    grep -qxF -- "$status" <<<"$listed" || fail "EXIT STATUS does not list $status"
done

paragraphs=$(awk '/^\.SH DESCRIPTION/ { on = 1; next } /^\.S[HS]/ { on = 0 } on && /^\.PP/' <<<"$roff" |
    wc -l)
((paragraphs >= 2)) || fail "DESCRIPTION has $((paragraphs + 1)) paragraph(s)"

examples=$(section EXAMPLES)
while read -r example; do
    grep -qF -- "$example" <<<"$examples" || fail "EXAMPLES lacks '$example'"
done < <(sed -n 's/^ *\(\$ .*[^\\]\)$/\1/p' <<<"$help")
[[ -n $examples ]] || fail "no EXAMPLES"

section FILES | grep -q '/usr/lib/udev/rules.d/70-lirandol.rules' ||
    fail "FILES does not name the udev rule"

if ((failures)); then
    exit 1
fi
echo "$name(1): synopsis, exit statuses, description, examples and files as the help says"
