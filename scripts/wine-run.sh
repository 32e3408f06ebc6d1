#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a Windows program under wine: the cross builds' CMAKE_CROSSCOMPILING_EMULATOR, and the way
# the Windows test scripts start programs. A PE32+ (x86_64) program runs under wine64 in the
# 64-bit prefix; a PE32 (i686) one under wine32, which on a host that cannot run 32-bit code goes
# through qemu-user (scripts/setup-wine.sh registers it), in a 32-bit prefix of its own.
#
#   LIRANDOL_WINE_ROOT  where the prefixes live (default ~/.cache/lirandol-wine)
set -euo pipefail

if (($# == 0)); then
    echo "usage: wine-run.sh PROGRAM.exe [ARGS...]" >&2
    exit 2
fi

root=${LIRANDOL_WINE_ROOT:-$HOME/.cache/lirandol-wine}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer dialogs when a prefix is created.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

if file -b "$1" | grep -q '^PE32+'; then
    export WINEPREFIX=${WINEPREFIX:-$root/win64}
    export WINEARCH=win64
    exec /usr/lib/wine/wine64 "$@"
else
    export WINEPREFIX=${WINEPREFIX:-$root/win32}
    export WINEARCH=win32
    exec /usr/lib/wine/wine "$@"
fi
