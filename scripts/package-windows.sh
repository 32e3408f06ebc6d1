#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the 32-bit Windows program (win32-release: static, no DLLs beyond Windows' own, nothing
# that Windows XP SP3 lacks) and packs it into dist/Lirandol-VERSION-win32.zip: Lirandol.exe (the
# desktop program, with Lirandol-bench.cmd that opens its bench window) and lirandol-cli.exe (the
# command line), stripped, with the licence, the notices of the code linked
# into them and the licence texts of that code. dist/SHA256SUMS holds the zip's SHA-256, which the
# script prints too.
#
# The zip is reproducible: built from the same commit, in another folder or at another time, it is
# the same bytes (scripts/check-reproducible.sh --windows shows it). The executables hold no link
# time and no build path (cmake/toolchains/mingw-common.cmake); the zip lists its files in sorted
# order, each with the last commit's time and fixed permissions, and no extra fields.
set -euo pipefail
cd "$(dirname "$0")/.."
# A ccache set up with a base_dir hands the compiler relative source paths, which end up in the
# debug information and so in the build id of every binary: the packages would then differ from
# a build without ccache. The packages are built with the paths as given.
export CCACHE_BASEDIR=

SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export SOURCE_DATE_EPOCH

bash scripts/install-deps.sh --windows
bash scripts/build-winpthreads-xp.sh
cmake --preset win32-release >/dev/null
cmake --build --preset win32-release -j "$(nproc)"

build=build/win32-release
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=Lirandol-$version-win32
staging=$build/package/$name
rm -rf "$staging"
mkdir -p "$staging/licenses" dist
i686-w64-mingw32-strip -o "$staging/Lirandol.exe" "$build/ui/win32/Lirandol.exe"
i686-w64-mingw32-strip -o "$staging/lirandol-cli.exe" "$build/cli/lirandol-cli.exe"

file "$staging/Lirandol.exe" | grep -q 'PE32 executable (GUI) Intel 80386' ||
    { echo "package-windows.sh: Lirandol.exe is not a 32-bit GUI program" >&2; exit 1; }
file "$staging/lirandol-cli.exe" | grep -q 'PE32 executable (console) Intel 80386' ||
    { echo "package-windows.sh: lirandol-cli.exe is not a 32-bit console program" >&2; exit 1; }
# Nothing but Windows' own DLLs.
for exe in "$staging"/*.exe; do
    if i686-w64-mingw32-objdump -p "$exe" | grep -i 'DLL Name' |
        grep -viE 'kernel32|user32|gdi32|comctl32|winmm|msvcrt|advapi32|shell32|ole32|setupapi' ; then
        echo "package-windows.sh: $exe needs a DLL that Windows does not have" >&2
        exit 1
    fi
done

# Nothing that Windows XP SP3 lacks.
bash scripts/check-xp-imports.sh "$staging/Lirandol.exe" "$staging/lirandol-cli.exe"

# The licence and the notices, with the licence texts of the code linked in as Debian's packages
# of it state them.
cp LICENSE "$staging/LICENSE.txt"
cp packaging/windows/NOTICES.txt "$staging/NOTICES.txt"
# The bench window, opened with a double click beside the program.
cp packaging/windows/Lirandol-bench.cmd "$staging/Lirandol-bench.cmd"
cp /usr/share/doc/libcli11-dev/copyright "$staging/licenses/CLI11.txt"
cp /usr/share/doc/nlohmann-json3-dev/copyright "$staging/licenses/nlohmann-json.txt"
cp /usr/share/doc/mingw-w64-common/copyright "$staging/licenses/mingw-w64.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$staging/licenses/gcc-mingw-w64.txt"

# Same bytes for the same commit: fixed permissions and times (zip keeps local time, hence UTC),
# the files in sorted order, no directory entries and no extra fields (-X: no uid, gid or Unix
# times).
find "$staging" -type f -exec chmod 0644 {} +
find "$staging" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
zip=$PWD/dist/$name.zip
rm -f "$zip"
(cd "$build/package" && find "$name" -type f | LC_ALL=C sort |
    TZ=UTC zip -X -D -q "$zip" -@)
(cd dist && sha256sum "$name.zip" >SHA256SUMS)
file "$staging"/*.exe
echo "package-windows.sh: $zip" >&2
cat dist/SHA256SUMS
