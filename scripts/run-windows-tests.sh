#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Windows programs with mingw-w64 and runs their tests under wine, from a clean machine:
#   1. install-deps.sh --windows and setup-wine.sh (packages, wine prefixes, COM port links), and
#      winpthreads built for Windows XP (build-winpthreads-xp.sh, cached)
#   2. the 32-bit release (win32-release): Lirandol.exe and lirandol-cli.exe; the check that they
#      import nothing Windows XP SP3 lacks (check-xp-imports.sh); a smoke run of
#      `lirandol-cli.exe image` under wine32 (through qemu-user where the host needs it)
#   3. the 64-bit tests (win64-test) under wine64: the unit tests through ctest, then the serial
#      backend and port list tests and the window tests with virtual acceptors behind COM5 (silent),
#      COM6 (an acceptor) and COM7 (an acceptor that vanishes after three frames), and the bench
#      window's tests with COM5 to COM8 plain pseudo-terminals that the test itself drives (at 96
#      and at 192 pixels per inch)
#   4. the same serial backend and window tests built as the release is (win32-test: 32-bit,
#      optimised), under wine32, which is what users run; then the release lirandol-cli.exe
#      programming COM8, a plain pseudo-terminal without modem lines, twice, and finding an
#      acceptor that answers every 150 ms behind it, three times
set -euo pipefail
cd "$(dirname "$0")/.."

started=$SECONDS
root=${LIRANDOL_WINE_ROOT:-$HOME/.cache/lirandol-wine}
export LIRANDOL_WINE_ROOT=$root
export WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
jobs=$(nproc)

step() { echo "== $* ($((SECONDS - started)) s)" >&2; }

step "setting up wine"
bash scripts/setup-wine.sh

step "winpthreads for Windows XP"
bash scripts/build-winpthreads-xp.sh

step "32-bit release build"
cmake --preset win32-release >/dev/null
cmake --build --preset win32-release -j "$jobs"
file build/win32-release/ui/win32/Lirandol.exe build/win32-release/cli/lirandol-cli.exe

step "32-bit release: imports and versions that Windows XP SP3 loads"
bash scripts/check-xp-imports.sh build/win32-release/ui/win32/Lirandol.exe \
    build/win32-release/cli/lirandol-cli.exe

step "32-bit smoke run: lirandol-cli.exe image under wine32"
image=$(scripts/wine-run.sh build/win32-release/cli/lirandol-cli.exe image | tr -d '\r')
WINEPREFIX=$root/win32 /usr/lib/wine/wineserver -k 2>/dev/null || true
if [[ $image != "$(cat tests/cli/expected-image.txt)" ]]; then
    echo "run-windows-tests.sh: lirandol-cli.exe image printed something else than the image" >&2
    exit 1
fi
echo "lirandol-cli.exe image: $(wc -l <<<"$image") entries, as expected" >&2

step "64-bit test build"
cmake --preset win64-test >/dev/null
# The virtual acceptors run natively: the harness comes from a native build.
cmake --preset default -B build/win-native >/dev/null
cmake --build build/win-native -j "$jobs" --target wine-serial-harness

# One wineserver for every test program, started with nothing attached to its output (so that
# ctest is not left waiting for it), and the prefix booted once.
export WINEPREFIX=$root/win64
/usr/lib/wine/wineserver -p >/dev/null 2>&1 </dev/null
/usr/lib/wine/wine64 wineboot >/dev/null 2>&1 </dev/null
# Test discovery runs the test programs, so the build comes after the server is up.
cmake --build --preset win64-test -j "$jobs"

display_pid=
cleanup() {
    /usr/lib/wine/wineserver -k 2>/dev/null || true
    WINEPREFIX=$root/win32 /usr/lib/wine/wineserver -k 2>/dev/null || true
    if [[ -n $display_pid ]]; then kill "$display_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

step "64-bit unit tests under wine64"
ctest --preset win64-test -j "$jobs"

# The windows need a display: a private X server.
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
display_pid=$!
export DISPLAY=$display
sleep 1

harness=build/win-native/tests/win32/wine-serial-harness
ports=(--port "$root/ports/com5=silent" --port "$root/ports/com6=acceptor")

# The serial backend, port list and window tests in `dir` under `wine` (wine64 or wine32).
serial_and_window_tests() {  # bits, wine, test directory
    local bits=$1 wine=$2 dir=$3
    # The search must see only the test ports: the build machine's own serial ports (wine lists
    # every /dev/ttyS* it finds) are taken out of this boot's serial device map.
    while read -r name _ value; do
        case "$value" in
            COM5 | COM6 | COM7 | COM8) ;;
            *) "$wine" reg delete 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v "$name" /f \
                >/dev/null 2>&1 ;;
        esac
    done < <("$wine" reg query 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' 2>/dev/null |
        tr -d '\r' | grep REG_SZ)

    # Wine needs modem lines on a pseudo-terminal to report line events (see the fixture); the
    # loader's $LIB picks the fixture of the program's word size.
    step "serial backend and port list tests under wine$bits"
    LD_PRELOAD="$root/\$LIB/pty-modem-lines.so" timeout 300 "$harness" "${ports[@]}" \
        --port "$root/ports/com7=vanish:3" -- "$wine" "$dir/win32_port_tests.exe"

    step "window tests under wine$bits"
    LD_PRELOAD="$root/\$LIB/pty-modem-lines.so" timeout 300 "$harness" "${ports[@]}" \
        --expect "$root/ports/com6=image" -- "$wine" "$dir/win32_ui_tests.exe"

    # The bench window's adapters: plain pseudo-terminals that the test drives itself.
    step "bench window tests under wine$bits"
    bench_tests "$wine" "$dir"

    # The same window at 192 pixels per inch (the display's setting, as Windows' own scale of
    # 200 % sets it), set back to 96 afterwards whatever the outcome.
    step "bench window tests at 192 pixels per inch under wine$bits"
    local status=0
    "$wine" reg add 'HKCC\Software\Fonts' /v LogPixels /t REG_DWORD /d 192 /f >/dev/null 2>&1
    bench_tests "$wine" "$dir" --gtest_filter='*TheWindowFits*:*TheKeyboard*' || status=$?
    "$wine" reg add 'HKCC\Software\Fonts' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
    return "$status"
}

bench_tests() {  # wine, test directory, test options
    local wine=$1 dir=$2
    shift 2
    LD_PRELOAD="$root/\$LIB/pty-modem-lines.so" timeout 300 "$harness" \
        --peer "$root/ports/com5" --peer "$root/ports/com6" --peer "$root/ports/com7" \
        --peer "$root/ports/com8" -- "$wine" "$dir/win32_bench_tests.exe" "$@"
}

serial_and_window_tests 64 /usr/lib/wine/wine64 build/win64-test/tests/win32
/usr/lib/wine/wineserver -k 2>/dev/null || true

step "32-bit test build, optimised as the release"
cmake --preset win32-test >/dev/null
cmake --build --preset win32-test -j "$jobs" --target win32_port_tests win32_ui_tests \
    win32_bench_tests
export WINEPREFIX=$root/win32
/usr/lib/wine/wineserver -p >/dev/null 2>&1 </dev/null
/usr/lib/wine/wine wineboot >/dev/null 2>&1 </dev/null
serial_and_window_tests 32 /usr/lib/wine/wine build/win32-test/tests/win32

# A port as wine gives it on a plain pseudo-terminal, without the modem-line fixture: DTR and RTS
# cannot be set and a wait for modem-line events fails, as on Bluetooth and some virtual ports.
# The release program writes the image to it, twice in a row; the harness's plain line (no
# acceptor, nothing answered) must have received exactly the image's frames, twice.
step "a port without modem lines: lirandol-cli.exe program under wine32, twice"
# shellcheck disable=SC2016  # expanded by the inner shell
timeout 300 "$harness" --port "$root/ports/com8=plain" \
    --expect "$root/ports/com8=frames:tests/cli/expected-image.txt:2" -- \
    bash -c '"$0" "$1" program --port COM8 --no-probe && "$0" "$1" program --port COM8 --no-probe' \
    /usr/lib/wine/wine build/win32-release/cli/lirandol-cli.exe

# The same port with an acceptor behind it that answers every 150 ms: wine ends each event wait
# on such a port as cancelled (ERROR_OPERATION_ABORTED), with the device still there. The search
# must find the acceptor, every time.
step "a port without modem lines: lirandol-cli.exe find under wine32, an acceptor answering"
for attempt in 1 2 3; do
    found=$(timeout 120 "$harness" --port "$root/ports/com8=repeat:150" -- \
        /usr/lib/wine/wine build/win32-release/cli/lirandol-cli.exe find --ports COM8 |
        tr -d '\r' || true)
    if [[ $found != *"COM8...Ok"* ]]; then
        echo "run-windows-tests.sh: find on COM8 (attempt $attempt) printed: $found" >&2
        exit 1
    fi
done
echo "lirandol-cli.exe find found the acceptor on COM8 three times" >&2

step "Windows tests passed"
