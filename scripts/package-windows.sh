#!/usr/bin/env bash
# Builds the 32-bit Windows program (win32-release: static, no DLLs beyond Windows' own, nothing
# that Windows XP SP3 lacks) and packs it into dist/Lirandol-VERSION-win32.zip: Lirandol.exe (the
# desktop program) and lirandol-cli.exe (the command line), stripped.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --windows
bash scripts/build-winpthreads-xp.sh
cmake --preset win32-release >/dev/null
cmake --build --preset win32-release -j "$(nproc)"

build=build/win32-release
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
staging=$build/package/Lirandol-$version-win32
rm -rf "$staging"
mkdir -p "$staging" dist
i686-w64-mingw32-strip -o "$staging/Lirandol.exe" "$build/ui/win32/Lirandol.exe"
i686-w64-mingw32-strip -o "$staging/lirandol-cli.exe" "$build/cli/lirandol-cli.exe"

file "$staging/Lirandol.exe" | grep -q 'PE32 executable (GUI) Intel 80386' ||
    { echo "package-windows.sh: Lirandol.exe is not a 32-bit GUI program" >&2; exit 1; }
file "$staging/lirandol-cli.exe" | grep -q 'PE32 executable (console) Intel 80386' ||
    { echo "package-windows.sh: lirandol-cli.exe is not a 32-bit console program" >&2; exit 1; }
# Nothing but Windows' own DLLs.
for exe in "$staging"/*.exe; do
    if i686-w64-mingw32-objdump -p "$exe" | grep -i 'DLL Name' |
        grep -viE 'kernel32|user32|gdi32|comctl32|winmm|msvcrt|advapi32|shell32|ole32' ; then
        echo "package-windows.sh: $exe needs a DLL that Windows does not have" >&2
        exit 1
    fi
done

# Nothing that Windows XP SP3 lacks.
bash scripts/check-xp-imports.sh "$staging/Lirandol.exe" "$staging/lirandol-cli.exe"

zip=$PWD/dist/Lirandol-$version-win32.zip
rm -f "$zip"
(cd "$build/package" && cmake -E tar cf "$zip" --format=zip "Lirandol-$version-win32")
file "$staging"/*.exe
echo "package-windows.sh: $zip" >&2
