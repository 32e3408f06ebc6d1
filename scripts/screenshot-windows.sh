#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes screenshots of Lirandol.exe's main window and of its bench window (the 32-bit release
# build, under wine in a private X server) into docs/windows-main-window.png and
# docs/windows-bench-window.png. Needs setup-wine.sh and the win32-release build
# (scripts/package-windows.sh makes both); the bench's acceptors come from wine-serial-harness
# (build/win-native, which run-windows-tests.sh builds).
set -euo pipefail
cd "$(dirname "$0")/.."

exe=build/win32-release/ui/win32/Lirandol.exe
root=${LIRANDOL_WINE_ROOT:-$HOME/.cache/lirandol-wine}
[[ -e $exe ]] || { echo "screenshot-windows.sh: build $exe first (package-windows.sh)" >&2; exit 1; }

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
display_pid=$!
export DISPLAY=$display
scripts/wine-run.sh "$exe" >/dev/null 2>&1 &
program_pid=$!
cleanup() {
    kill "$program_pid" 2>/dev/null || true
    WINEPREFIX=$root/win32 /usr/lib/wine/wineserver -k 2>/dev/null || true
    kill "$display_pid" 2>/dev/null || true
}
trap cleanup EXIT

# A 32-bit program under qemu-user takes a few seconds to show its window.
for _ in $(seq 60); do
    sleep 1
    if xwininfo -root -tree 2>/dev/null | grep -q '"Lirandol"'; then
        break
    fi
done
sleep 2
geometry=$(xwininfo -root -tree | grep '"Lirandol"' | head -1 | grep -oE '[0-9]+x[0-9]+\+[0-9]+\+[0-9]+' | head -1)
mkdir -p docs
import -window root -crop "$geometry" +repage docs/windows-main-window.png
echo "screenshot-windows.sh: docs/windows-main-window.png ($geometry)" >&2
kill "$program_pid" 2>/dev/null || true
WINEPREFIX=$root/win32 /usr/lib/wine/wineserver -k 2>/dev/null || true

# The bench on four test ports: a silent one, two acceptors, and one pulled out after 60 frames.
harness=build/win-native/tests/win32/wine-serial-harness
[[ -x $harness ]] || { echo "screenshot-windows.sh: build $harness first" >&2; exit 1; }
LD_PRELOAD="$root/\$LIB/pty-modem-lines.so" "$harness" \
    --port "$root/ports/com5=silent" --port "$root/ports/com6=acceptor" \
    --port "$root/ports/com7=vanish:60" --port "$root/ports/com8=acceptor" \
    --expect "$root/ports/com6=image" --expect "$root/ports/com8=image" -- \
    scripts/wine-run.sh "$exe" --bench --ports COM5,COM6,COM7,COM8 >/dev/null 2>&1 &
program_pid=$!
bench=""
for _ in $(seq 60); do
    sleep 1
    bench=$(xwininfo -root -tree 2>/dev/null | grep '"Lirandol — стенд"' | head -1) && break
done
[[ -n $bench ]] || { echo "screenshot-windows.sh: the bench window did not open" >&2; exit 1; }
# Long enough for both runs (6.6 s each, at once) and the one pulled out.
sleep 30
geometry=$(xwininfo -root -tree | grep '"Lirandol — стенд"' | head -1 | grep -oE '[0-9]+x[0-9]+\+[0-9]+\+[0-9]+' | head -1)
import -window root -crop "$geometry" +repage docs/windows-bench-window.png
echo "screenshot-windows.sh: docs/windows-bench-window.png ($geometry)" >&2
