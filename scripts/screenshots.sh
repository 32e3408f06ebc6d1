#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes docs/main-window.png, docs/history-window.png and docs/bench-window.png the way a user
# sees the windows, and on the way checks the desktop program from end to end under a real X
# server (Xvfb):
#
#   1. `lirandol-cli simulate` plays an EU2 on a pseudo-terminal;
#   2. `lirandol --ports <its port>` must show its 434 x 262 frameless window centred;
#   3. "Найти порт" finds the port, "Прошить" writes the image (the main window is taken then);
#   4. "?" opens the history window (taken too);
#   5. "Выход" must end the program with status 0, and the acceptor's memory must hold the image;
#   6. `lirandol --bench --simulate --count 8` must program eight simulated acceptors as they
#      appear one by one (the bench window is taken then), and close on Esc with status 0.
#
#   scripts/screenshots.sh            uses build/release (configured and built when needed)
#   LIRANDOL_BUILD_DIR=build/x scripts/screenshots.sh
#
# Needs xvfb, xdotool and imagemagick (scripts/install-deps.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${LIRANDOL_BUILD_DIR:-build/release}
if [[ ! -x $build/ui/qt/lirandol || ! -x $build/cli/lirandol-cli ]]; then
    cmake --preset release -B "$build" >/dev/null
    cmake --build "$build" --target lirandol lirandol-cli
fi

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "screenshots.sh: $*" >&2
    exit 1
}

# Waits up to $2 seconds for the command $1 to succeed.
wait_for() {
    local tries=$(($2 * 10))
    until eval "$1" >/dev/null 2>&1; do
        ((tries-- > 0)) || return 1
        sleep 0.1
    done
}

# A screen of its own, on a free display number.
screen_width=1024 screen_height=768
Xvfb -displayfd 3 -screen 0 "${screen_width}x${screen_height}x24" -nolisten tcp 3>"$work/display" \
    2>"$work/xvfb.log" &
pids+=($!)
wait_for '[[ -s $work/display ]]' 10 || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"

"$build/cli/lirandol-cli" simulate >"$work/acceptor.out" 2>&1 &
acceptor_pid=$!
pids+=("$acceptor_pid")
wait_for '[[ -s $work/acceptor.out ]]' 10 || fail "the virtual acceptor did not start"
port=$(head -n1 "$work/acceptor.out")

"$build/ui/qt/lirandol" --ports "$port" 2>"$work/lirandol.log" &
lirandol_pid=$!
pids+=("$lirandol_pid")
main=$(xdotool search --sync --onlyvisible --name '^Lirandol$' | head -n1)
sleep 0.5

geometry=$(xwininfo -id "$main")
width=$(sed -n 's/^ *Width: //p' <<<"$geometry")
height=$(sed -n 's/^ *Height: //p' <<<"$geometry")
left=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$geometry")
top=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$geometry")
[[ $width == 434 && $height == 262 ]] || fail "main window is ${width}x$height, not 434x262"
[[ $left == $(((screen_width - 434) / 2)) && $top == $(((screen_height - 262) / 2)) ]] ||
    fail "main window at $left,$top is not centred"
echo "main window: ${width}x$height at $left,$top on a ${screen_width}x$screen_height screen"

click() {  # window x y
    xdotool mousemove --window "$1" "$2" "$3" click 1
}

# The centres of the controls, in the window's client coordinates.
click "$main" 112 104   # Найти порт: one port, probed for one second
sleep 2
click "$main" 112 216   # Прошить: 187 frames, about 6.6 s
sleep 9
mkdir -p docs
import -window "$main" docs/main-window.png

click "$main" 406 104   # ?
history=$(xdotool search --sync --onlyvisible --name 'История версий' | head -n1)
sleep 0.5
import -window "$history" docs/history-window.png

# Out of the way of "Выход" (there is no window manager to stack the windows).
xdotool windowmove "$history" 0 0
sleep 0.3
click "$main" 329 217   # Выход
status=0
wait_for '! kill -0 $lirandol_pid' 10 || fail "lirandol did not end on Выход"
wait "$lirandol_pid" || status=$?
[[ $status == 0 ]] || fail "lirandol ended with status $status: $(cat "$work/lirandol.log")"
echo "lirandol ended with status 0"

kill -INT "$acceptor_pid"
acceptor_status=0
wait "$acceptor_pid" || acceptor_status=$?
tail -n +2 "$work/acceptor.out"
[[ $acceptor_status == 0 ]] || fail "the acceptor's memory does not hold the image"

# The bench: the station's simulation plugs acceptors in one by one (some silent, some pulled out
# mid-run); the journal tells when eight are programmed.
journal=$work/bench.csv
"$build/ui/qt/lirandol" --bench --simulate --count 8 --journal "$journal" \
    2>"$work/bench.log" &
bench_pid=$!
pids+=("$bench_pid")
bench=$(xdotool search --sync --onlyvisible --name 'Lirandol — стенд' | head -n1)
programmed() {
    local count
    count=$(grep -c ',прошит,187,' "$journal" 2>/dev/null) || true
    echo "${count:-0}"
}
wait_for '(($(programmed) >= 8))' 240 ||
    fail "the bench programmed $(programmed) acceptors, not 8: $(cat "$work/bench.log")"
sleep 1
import -window "$bench" docs/bench-window.png
# The window may go at the key's press, before xdotool sends its release there: that error is
# no failure, the wait below tells whether the window closed.
xdotool key --window "$bench" Escape 2>/dev/null || true
status=0
wait_for '! kill -0 $bench_pid' 30 || fail "the bench window did not close on Esc"
wait "$bench_pid" || status=$?
[[ $status == 0 ]] || fail "the bench ended with status $status: $(cat "$work/bench.log")"
echo "the bench programmed $(programmed) acceptors and ended with status 0"
echo "saved docs/main-window.png, docs/history-window.png and docs/bench-window.png"
