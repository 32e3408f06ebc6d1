#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The station's service: its unit passes `systemd-analyze verify` (where systemd is installed),
# and its command line, taken from the unit, runs the station with the settings file as shipped
# but for the journal's place and a count, on a simulated bench: the acceptors are programmed,
# one journal line each, and the log says which scheduling policy the station got.
#   StationServiceTest.sh PACKAGING_SYSTEMD_FOLDER LIRANDOL_CLI [EMULATOR]
set -euo pipefail
folder=$(realpath "$1")
cli=$(realpath "$2")
IFS=';' read -r -a emulator <<<"${3:-}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unit=$folder/lirandol-station.service

# The programs the unit names are those of the package: here the build's and the source's.
sed -e "s|/usr/bin/lirandol-cli|$cli|" \
    -e "s|/usr/libexec/lirandol/station-lights|$folder/station-lights|" "$unit" \
    >"$work/lirandol-station.service"
if command -v systemd-analyze >/dev/null; then
    if ! out=$(systemd-analyze verify --man=no "$work/lirandol-station.service" 2>&1) ||
        [[ -n $out ]]; then
        echo "FAIL: systemd-analyze verify:"
        echo "$out"
        exit 1
    fi
else
    echo "(systemd-analyze is not installed: the unit is not verified)"
fi

# The step before the start lends the service's user the LEDs the settings name, and nothing
# outside the LED class (checked where the test may give files away: as root).
if [[ $(id -u) == 0 ]] && id nobody >/dev/null 2>&1; then
    mkdir -p "$work/leds/board:green" "$work/evil"
    touch "$work/leds/board:green/brightness" "$work/leds/board:green/trigger" "$work/evil/brightness"
    printf 'lights = green=board:green,red=../evil\n' >"$work/lights.conf"
    LIRANDOL_LEDS_ROOT=$work/leds "$folder/station-lights" "$work/lights.conf" nobody
    [[ $(stat -c %U "$work/leds/board:green/brightness" "$work/leds/board:green/trigger") == \
        $'nobody\nnobody' ]] || { echo "FAIL: the LED's files were not lent"; exit 1; }
    [[ $(stat -c %U "$work/evil/brightness") == root ]] ||
        { echo "FAIL: a file outside the LED class was given away"; exit 1; }
fi

command=$(sed -n 's/^ExecStart=//p' "$unit")
[[ $command == "/usr/bin/lirandol-cli program --watch --realtime --settings /etc/lirandol/station.conf" ]] ||
    { echo "FAIL: unexpected ExecStart: $command"; exit 1; }
sed -e "s|^journal = .*|journal = $work/journal.csv|" -e 's|^count =.*|count = 2|' \
    "$folder/station.conf" >"$work/station.conf"
read -r -a words <<<"${command/\/etc\/lirandol\/station.conf/$work/station.conf}"
words[0]=$cli
status=0
timeout 120 "${emulator[@]}" "${words[@]}" --simulate >"$work/out" 2>&1 || status=$?
cat "$work/out"
[[ $status == 0 ]] || { echo "FAIL: exit status $status"; exit 1; }
grep -q "Прошито: 2, ошибок: 0" "$work/out" || { echo "FAIL: not two programmed"; exit 1; }
grep -Eq "станция работает с (приоритетом реального времени|обычным приоритетом)" "$work/out" ||
    { echo "FAIL: the log does not say which priority the station got"; exit 1; }
lines=$(($(wc -l <"$work/journal.csv") - 1))
[[ $lines == 2 ]] || { echo "FAIL: $lines journal lines, not 2"; exit 1; }
echo "ok: unit verified, station ran from its settings"
