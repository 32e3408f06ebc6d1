#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The bash completion of lirandol-cli, driven as bash drives it: commands, each command's options
# (every option its --help names), and port names from `ports` after --port and within --ports.
#   CompletionTest.sh COMPLETION-FILE LIRANDOL-CLI
set -euo pipefail
completion=$1
cli=$2
# shellcheck source=/dev/null
source "$completion"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A stand-in for the tool with ports of its own; the completion asks the tool as typed.
fake=$work/lirandol-cli
printf '#!/bin/sh\n[ "$1" = ports ] && printf "ttyS0\\nttyUSB0\\nttyUSB1\\n"\n' >"$fake"
chmod +x "$fake"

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
expect "" "$fake" simulate --count ""
expect "--verbose " "$fake" ports --verb

# Every command and option the tool's own help names is offered where it belongs.
for command in "" ports find program image simulate; do
    help=$("$cli" $command --help)
    if [[ -z $command ]]; then
        names=$(sed -n '/^Команды:/,$p' <<<"$help" | awk '/^  [a-z]/ {print $1}')
    else
        names=""
    fi
    names+=" $(grep -E '^  -' <<<"$help" | grep -oE -- '--?[a-zA-Z][a-zA-Z-]*' | sort -u)"
    # shellcheck disable=SC2086
    list=" $(offered "$fake" $command "") "
    for name in $names; do
        if [[ $list != *" $name "* ]]; then
            echo "FAIL: '$command' --help names $name, the completion does not offer it"
            failures=$((failures + 1))
        fi
    done
done

if ((failures)); then
    exit 1
fi
echo "completion: all cases passed"
