#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# lirandol-cli.exe in wine's console, as a Russian Windows has it (code page 866), in a terminal
# whose screen is read back with tmux: its help shows in Russian, and in station mode the status
# line is erased and written again through the console, no escape sequence showing as text.
#
#   WineConsoleTest.sh LIRANDOL-CLI.EXE
#
# Needs tmux and the Russian locale that scripts/setup-wine.sh generates under
# $LIRANDOL_WINE_ROOT/locale; COM5 is the test port setup-wine.sh maps to /dev/null, which wine
# opens but cannot set up: its handle is then invalid, the sign of a device gone, so the station
# reports the port unplugged.
set -euo pipefail
cli=$1
here=$(cd "$(dirname "$0")" && pwd)
root=${LIRANDOL_WINE_ROOT:-$HOME/.cache/lirandol-wine}
server=lirandol-console-$$
pane=$server:0

fail() {
    echo "WineConsoleTest.sh: $*" >&2
    echo "--- screen:" >&2
    tmux -L "$server" capture-pane -p -t "$pane" >&2 || true
    exit 1
}
cleanup() { tmux -L "$server" kill-server 2>/dev/null || true; }
trap cleanup EXIT

[[ -d $root/locale/ru_RU.UTF-8 ]] || fail "no Russian locale in $root/locale: run scripts/setup-wine.sh"

tmux -L "$server" new-session -d -s "$server" -x 160 -y 50 \
    -e LOCPATH="$root/locale" -e LANG=ru_RU.UTF-8 -e LC_ALL=ru_RU.UTF-8 \
    -e LIRANDOL_WINE_ROOT="$root" -e WINEDEBUG=-all -e "WINEDLLOVERRIDES=mscoree,mshtml=" \
    "bash --norc --noprofile"
run="$here/../../scripts/wine-run.sh $cli"

# Waits until the screen holds `text` (a fixed string), for at most `seconds`. The commands typed
# end with an echo whose words differ from what it prints, so that the line typed is no answer.
wait_for() {  # text seconds
    local deadline=$((SECONDS + $2))
    while ((SECONDS < deadline)); do
        if tmux -L "$server" capture-pane -p -t "$pane" | grep -qF -- "$1"; then
            return 0
        fi
        sleep 0.5
    done
    fail "no \"$1\" on the screen after $2 s"
}

tmux -L "$server" send-keys -t "$pane" "clear; $run --help; echo help-\$((40 + 2))" Enter
wait_for help-42 120
screen=$(tmux -L "$server" capture-pane -p -t "$pane")
grep -qF "Показать эту справку" <<<"$screen" || fail "the help is not shown in Russian"
grep -qF "Найти монетоприёмник и записать в него образ данных монет" <<<"$screen" ||
    fail "the help is not shown in Russian"

tmux -L "$server" send-keys -t "$pane" "clear; $run program --watch --ports COM5; echo station-\$((40 + 2))" Enter
wait_for "(Enter: прошить снова, Ctrl+C: выход)" 120
wait_for "COM5: отключён" 60
tmux -L "$server" send-keys -t "$pane" C-c
wait_for station-42 60
screen=$(tmux -L "$server" capture-pane -p -t "$pane")
grep -qF "COM5: подключён" <<<"$screen" || fail "the station's events are not shown in Russian"
# The status line gave way to the final counts on the same line.
grep -qxF "Прошито: 0, ошибок: 0" <<<"$screen" || fail "the status line was not erased"
if grep -qF "в работе" <<<"$screen"; then fail "a status line was left on the screen"; fi
if grep -qE $'\x1b|\[[0-9]*[AK]' <<<"$screen"; then fail "an escape sequence shows as text"; fi
echo "WineConsoleTest.sh: Russian help, station events and status line as expected" >&2
