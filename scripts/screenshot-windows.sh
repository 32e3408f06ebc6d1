#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes a screenshot of Lirandol.exe's main window (the 32-bit release build, under wine in a
# private X server) into docs/windows-main-window.png. Needs setup-wine.sh and the win32-release
# build (scripts/package-windows.sh makes both).
set -euo pipefail
cd "$(dirname "$0")/.."

exe=build/win32-release/ui/win32/Lirandol.exe
[[ -e $exe ]] || { echo "screenshot-windows.sh: build $exe first (package-windows.sh)" >&2; exit 1; }

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
display_pid=$!
export DISPLAY=$display
scripts/wine-run.sh "$exe" >/dev/null 2>&1 &
program_pid=$!
cleanup() {
    kill "$program_pid" 2>/dev/null || true
    WINEPREFIX=${LIRANDOL_WINE_ROOT:-$HOME/.cache/lirandol-wine}/win32 \
        /usr/lib/wine/wineserver -k 2>/dev/null || true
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
