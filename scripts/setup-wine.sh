#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Prepares this machine to run the Windows builds under wine: the packages (install-deps.sh
# --windows), qemu-user for 32-bit programs where the host cannot run 32-bit code, the test
# fixture that gives pseudo-terminals modem lines (64- and 32-bit), and two wine prefixes:
#
#   $LIRANDOL_WINE_ROOT/win64   64-bit, for the test programs; COM5 to COM8 are the
#                               symbolic links $LIRANDOL_WINE_ROOT/ports/com5..com8, which the
#                               tests point at pseudo-terminals; Tahoma installed for screenshots
#   $LIRANDOL_WINE_ROOT/win32   32-bit, for the release program: its smoke run, and its serial
#                               backend and window tests with COM5 to COM8 as above
#   $LIRANDOL_WINE_ROOT/locale  ru_RU.UTF-8, for the console test (through LOCPATH)
#
# LIRANDOL_WINE_ROOT defaults to ~/.cache/lirandol-wine. Safe to run again: what is there is kept.
set -euo pipefail
cd "$(dirname "$0")/.."

root=${LIRANDOL_WINE_ROOT:-$HOME/.cache/lirandol-wine}
export WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=

bash scripts/install-deps.sh --windows

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
    sudo_cmd=(sudo)
fi

# 32-bit programs: wine32 is an i386 Linux program. Where the host does not run i386 code, the
# kernel hands it to qemu-user through binfmt_misc.
if ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
    binfmt=/proc/sys/fs/binfmt_misc
    [[ -e $binfmt/register ]] || "${sudo_cmd[@]}" mount -t binfmt_misc binfmt_misc "$binfmt"
    if [[ ! -e $binfmt/qemu-i386 ]]; then
        magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
        mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
        echo ":qemu-i386:M::$magic:$mask:/usr/libexec/qemu-binfmt/i386-binfmt-P:OPF" |
            "${sudo_cmd[@]}" tee "$binfmt/register" >/dev/null
    fi
    /usr/lib/wine/wine --version >/dev/null ||
        { echo "setup-wine.sh: wine32 does not start, even under qemu-user" >&2; exit 1; }
fi

mkdir -p "$root/ports"

# The fixture that answers modem-line calls on pseudo-terminals (see the source for why), once
# for wine64 and once for wine32. They go where the dynamic loader's $LIB leads for each word
# size, so that one LD_PRELOAD ('$root/$LIB/pty-modem-lines.so') serves both.
fixture_src=tests/win32/fixtures/PtyModemLines.c
build_fixture() {  # compiler, library directory
    local out=$root/$2/pty-modem-lines.so
    if [[ ! -e $out || $fixture_src -nt $out ]]; then
        mkdir -p "$(dirname "$out")"
        "$1" -shared -fPIC -O2 -Wall -Wextra -Werror -o "$out" "$fixture_src" -ldl
    fi
}
build_fixture gcc "lib/$(gcc -dumpmachine)"
build_fixture i686-linux-gnu-gcc lib/i386-linux-gnu

make_prefix() {  # arch, prefix, wine binary
    local arch=$1 prefix=$2 wine=$3
    if [[ ! -e $prefix/system.reg ]]; then
        echo "setup-wine.sh: creating the $arch prefix $prefix" >&2
        WINEARCH=$arch WINEPREFIX=$prefix "$wine" wineboot --init >/dev/null 2>&1 </dev/null
        WINEPREFIX=$prefix /usr/lib/wine/wineserver --wait
    fi
}

make_prefix win32 "$root/win32" /usr/lib/wine/wine
make_prefix win64 "$root/win64" /usr/lib/wine/wine64

# Test COM ports: wine maps a COM name to any Unix path listed under HKLM\Software\Wine\Ports and
# lists it in HARDWARE\DEVICEMAP\SERIALCOMM from its next start. Until a test points them at a
# pseudo-terminal, the links lead to /dev/null.
for n in 5 6 7 8; do
    [[ -L $root/ports/com$n ]] || ln -s /dev/null "$root/ports/com$n"
    for wine in wine64:win64 wine:win32; do
        WINEPREFIX=$root/${wine#*:} "/usr/lib/wine/${wine%%:*}" reg add 'HKLM\Software\Wine\Ports' \
            /v "COM$n" /t REG_SZ /d "$root/ports/com$n" /f >/dev/null 2>&1
    done
done

# The console test runs wine in a Russian locale (code page 866 in its console, as on a Russian
# Windows). The locale is generated here, for these tests alone, and found through LOCPATH: the
# machine's own locales stay as they are.
if [[ ! -e $root/locale/ru_RU.UTF-8/LC_CTYPE ]]; then
    mkdir -p "$root/locale"
    localedef -i ru_RU -f UTF-8 "$root/locale/ru_RU.UTF-8"
fi

# Wine does not pick up Debian's fonts-wine on its own.
for prefix in "$root/win64" "$root/win32"; do
    cp -u /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf \
        "$prefix/drive_c/windows/Fonts/"
done

/usr/lib/wine/wineserver -k 2>/dev/null || true
WINEPREFIX=$root/win32 /usr/lib/wine/wineserver -k 2>/dev/null || true
echo "setup-wine.sh: wine is ready in $root" >&2
