#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The bash completion of lirandol-cli: commands, each command's options (every option its --help
# names, but for those given already and those its help says may not go with them), port names
# from `ports` after --port and within --ports (each once in a list), and file names after
# --journal with a folder's "/". First the completion function as bash calls it, then bash itself
# at a terminal, completing lines typed with Tab.
#   CompletionTest.sh COMPLETION-FILE LIRANDOL-CLI
set -euo pipefail
export LC_ALL=C.UTF-8  # one order for the sorted answers
completion=$1
cli=$2
# shellcheck source=/dev/null
source "$completion"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A stand-in for the tool with ports of its own; the completion asks the tool as typed.
mkdir "$work/bin"
fake=$work/bin/lirandol-cli
printf '#!/bin/sh\n[ "$1" = ports ] && printf "ttyS0\\nttyUSB0\\nttyUSB1\\n"\n' >"$fake"
chmod +x "$fake"
files=$work/files
mkdir -p "$files/журналы/старые"
touch "$files/прошивки.csv" "$files/журналы/март.csv"

failures=0
offered() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _lirandol_cli
    if ((${#COMPREPLY[@]})); then printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '; fi
}
expect() {
    local want=$1
    shift
    local got
    got=$(offered "$@")
    if [[ $got != "$want" ]]; then
        echo "FAIL: completing '${*:2}': got '$got', want '$want'"
        failures=$((failures + 1))
    fi
}

expect "find " "$fake" fi
expect "image " "$fake" --trace im
expect "ttyUSB0 ttyUSB1 " "$fake" program --port ttyU
expect "ttyS0 ttyUSB0 ttyUSB1 " "$fake" find --ports ""
expect "ttyS0,ttyUSB0 ttyS0,ttyUSB1 " "$fake" find --ports ttyS0,ttyU
# Each port once in a list.
expect "ttyUSB0,ttyS0 ttyUSB0,ttyUSB1 " "$fake" find --ports ttyUSB0,
expect "ttyUSB1,ttyS0,ttyUSB0 " "$fake" find --ports ttyUSB1,ttyS0,
expect "" "$fake" program --ports ttyS0,ttyUSB0,ttyUSB1,
expect "" "$fake" simulate --count ""
expect "--verbose " "$fake" ports --verb
# Options already given, and those that may not go with them, are left out; a value is no option.
expect "--help --help-all -h " "$fake" ports --json ""
expect "--help --help-all --journal --json --lights --no-probe --open-timeout --realtime --settings --spool --trace -h " "$fake" program --port ttyS0 --count 3 -
expect "--help --help-all --journal --json --lights --open-timeout --realtime --settings --simulate --spool -h " "$fake" program --ports a --watch --count 2 ""
expect "--count --help --help-all --journal --json --lights --no-probe --open-timeout --realtime --settings --spool --trace -h " "$fake" program --port --watch ""
# Folders with their "/", files as they are.
(
    cd "$files"
    expect "журналы/ прошивки.csv " "$fake" program --journal ""
    expect "журналы/март.csv журналы/старые/ " "$fake" program --journal журналы/
) || failures=$((failures + 1))

# Every command and option the tool's own help names is offered where it belongs; after each
# option, neither it nor what its help says it may not go with, and every other option still.
for command in "" ports find program image simulate; do
    help=$("$cli" $command --help)
    if [[ -z $command ]]; then
        names=$(sed -n '/^Команды:/,/^$/p' <<<"$help" | awk '/^  [a-z]/ {print $1}')
    else
        names=""
    fi
    options=$(grep -E '^  -' <<<"$help" | grep -oE -- '--?[a-zA-Z][a-zA-Z-]*' | sort -u)
    # shellcheck disable=SC2086
    list=" $(offered "$fake" $command "") "
    for name in $names $options; do
        if [[ $list != *" $name "* ]]; then
            echo "FAIL: '$command' --help names $name, the completion does not offer it"
            failures=$((failures + 1))
        fi
    done
    # Each option's entry in the help, on one line: its names, the options it may not go with
    # (by one name each), and whether it takes a value.
    entries=$(awk '
        function flush() {
            if (own == "") return
            excluded = ""
            lead = "Нельзя вместе с: "
            if (match(text, /Нельзя вместе с: [^.]*\./)) {
                excluded = substr(text, RSTART + length(lead), RLENGTH - length(lead) - 1)
                gsub(/,/, "", excluded)
            }
            print own "|" excluded "|" value
            own = ""
        }
        /^  -/ {
            flush()
            term = $0; sub(/^  /, "", term); sub(/  .*/, "", term)
            own = ""; value = "no"
            n = split(term, parts, /[ ,]+/)
            for (i = 1; i <= n; i++) {
                if (parts[i] ~ /^-/) own = own (own == "" ? "" : " ") parts[i]; else value = "yes"
            }
            text = $0
            next
        }
        /^    / && own != "" { text = text " " $0; next }
        { flush() }
        END { flush() }' <<<"$help")
    declare -A names_of=()
    while IFS='|' read -r own excluded value; do
        for name in $own; do names_of[$name]=$own; done
    done <<<"$entries"
    # After each option, neither it nor what its help says it may not go with, and every other
    # option still.
    while IFS='|' read -r own excluded value; do
        first=${own%% *}
        given=($first)
        if [[ $value == yes ]]; then given+=(x); fi
        out=""
        for name in $own; do out+=" $name"; done
        for name in $excluded; do out+=" ${names_of[$name]:-$name}"; done
        # shellcheck disable=SC2086
        after=" $(offered "$fake" $command "${given[@]}" "") "
        for name in $options; do
            if [[ "$out " == *" $name "* ]]; then
                if [[ $after == *" $name "* ]]; then
                    echo "FAIL: '$command $first' offers $name, which its help rules out"
                    failures=$((failures + 1))
                fi
            elif [[ $after != *" $name "* ]]; then
                echo "FAIL: '$command $first' does not offer $name"
                failures=$((failures + 1))
            fi
        done
    done <<<"$entries"
    unset names_of
done

# bash itself at a terminal: lines typed with Tab, and what the command then got.
cat >"$work/typed" <<TYPED
lirandol-cli() { if [ "\$1" = ports ]; then printf 'ttyS0\nttyUSB0\nttyUSB1\n'; else printf 'GOT:%s\n' "\$*"; fi; }
source '$completion'
cd '$files'
lirandol-cli program --journal жур	ма	
lirandol-cli program --journal жур	ст	новый.csv
lirandol-cli find --ports ttyS0,ttyUSB0,tty	
lirandol-cli program --port ttyS0 --wa	
exit
TYPED
got=$(TERM=dumb timeout 30 script -qec "bash --norc --noprofile -i" /dev/null <"$work/typed" |
    tr -d '\r' | grep -a '^GOT:' || true)
want="GOT:program --journal журналы/март.csv
GOT:program --journal журналы/старые/новый.csv
GOT:find --ports ttyS0,ttyUSB0,ttyUSB1
GOT:program --port ttyS0 --wa"
if [[ $got != "$want" ]]; then
    echo "FAIL: bash at a terminal completed the typed lines into:"
    echo "$got"
    echo "want:"
    echo "$want"
    failures=$((failures + 1))
fi

if ((failures)); then
    exit 1
fi
echo "completion: all cases passed"
