#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The frame gaps of a programming run, from the far end of a plain pseudo-terminal
# (bench/FrameGapPeer.cpp): the Linux release build of lirandol-cli, then the 32-bit Windows
# release build under wine32 against the same peer, through COM6. Each gap is the time from one
# frame's first byte to the next one's; none should be under 35.2 ms (5.2 ms of line time, then
# 25 + 5 ms). Run scripts/setup-wine.sh once first.
#
#   bench-frame-gaps.sh [RUNS]     RUNS programming runs of each build (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-3}
root=${LIRANDOL_WINE_ROOT:-$HOME/.cache/lirandol-wine}
export LIRANDOL_WINE_ROOT=$root WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
jobs=$(nproc)

cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target lirandol-cli frame-gap-peer
cmake --preset win32-release >/dev/null
cmake --build --preset win32-release -j "$jobs" --target lirandol-cli
peer=build/release/bench/frame-gap-peer

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((i = 1; i <= runs; ++i)); do
    printf 'Linux build, run %d: ' "$i"
    "$peer" -- build/release/cli/lirandol-cli program --port @PTY@ --no-probe 2>/dev/null
done

export WINEPREFIX=$root/win32
/usr/lib/wine/wineserver -p >/dev/null 2>&1 </dev/null
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true' EXIT
/usr/lib/wine/wine wineboot >/dev/null 2>&1 </dev/null
for ((i = 1; i <= runs; ++i)); do
    printf 'Windows 32-bit build under wine32, run %d: ' "$i"
    # Wine needs modem lines on a pseudo-terminal (tests/win32/fixtures/PtyModemLines.c).
    LD_PRELOAD="$root/\$LIB/pty-modem-lines.so" "$peer" --link "$root/ports/com6" -- \
        /usr/lib/wine/wine build/win32-release/cli/lirandol-cli.exe program --port COM6 --no-probe 2>/dev/null
done
