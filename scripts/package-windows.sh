#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the 32-bit Windows program (win32-release: static, no DLLs beyond Windows' own, nothing
# that Windows XP SP3 lacks) and packs it into dist/Lirandol-VERSION-win32.zip: Lirandol.exe (the
# desktop program, with Lirandol-bench.cmd that opens its bench window) and lirandol-cli.exe (the
# command line), stripped, with README.txt, the licence's full text (LICENSE.txt), the notices of
# the code linked into them and the licence texts of that code, every text file with Windows'
# CR LF line ends. Beside the zip goes the source of the same commit, dist/lirandol-VERSION.tar.xz
# (which README.txt and NOTICES.txt name); dist/SHA256SUMS holds the SHA-256 of both, which the
# script prints too.
#
# The zip is built from the tree as it is and the source archive from the last commit, so the
# script refuses a tree whose tracked files differ from that commit.
#
# Both are reproducible: built from the same commit, in another folder or at another time, they
# are the same bytes (scripts/check-reproducible.sh --windows shows it). The executables hold no
# link time and no build path (cmake/toolchains/mingw-common.cmake); the zip lists its files in
# sorted order, each with the last commit's time and fixed permissions, and no extra fields; the
# source archive is git's of the commit (each file with the commit's time), compressed by xz in
# one thread.
set -euo pipefail
cd "$(dirname "$0")/.."
# A ccache set up with a base_dir hands the compiler relative source paths, which end up in the
# debug information and so in the build id of every binary: the packages would then differ from
# a build without ccache. The packages are built with the paths as given.
export CCACHE_BASEDIR=

if [[ -n $(git status --porcelain --untracked-files=no) ]]; then
    echo "package-windows.sh: the tree has changes not committed (git status); the zip and its" \
        "source archive are made of one commit: commit the changes first" >&2
    exit 1
fi
commit=$(git rev-parse HEAD)
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export SOURCE_DATE_EPOCH

bash scripts/install-deps.sh --windows
bash scripts/build-winpthreads-xp.sh i686
build=build/win32-release
cmake --preset win32-release >/dev/null
# The linker writes SOURCE_DATE_EPOCH into the executables' headers: linked again here, with it
# set, whatever built them before (the Windows tests build this preset without it).
rm -f "$build/ui/win32/Lirandol.exe" "$build/cli/lirandol-cli.exe"
cmake --build --preset win32-release -j "$(nproc)"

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

# README.txt, the licence's full text, the notices, and the licence texts of the code linked in
# as Debian's packages of it state them, with every text from /usr/share/common-licenses/ they
# name.
sed "s/@VERSION@/$version/g" packaging/windows/README.txt >"$staging/README.txt"
cp /usr/share/common-licenses/GPL-3 "$staging/LICENSE.txt"
sed "s/@VERSION@/$version/g" packaging/windows/NOTICES.txt >"$staging/NOTICES.txt"
# The bench window, opened with a double click beside the program.
cp packaging/windows/Lirandol-bench.cmd "$staging/Lirandol-bench.cmd"
cp /usr/share/doc/libcli11-dev/copyright "$staging/licenses/CLI11.txt"
cp /usr/share/doc/nlohmann-json3-dev/copyright "$staging/licenses/nlohmann-json.txt"
cp /usr/share/doc/mingw-w64-common/copyright "$staging/licenses/mingw-w64.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$staging/licenses/gcc-mingw-w64.txt"
mkdir -p "$staging/licenses/common-licenses"
for licence in $(grep -oh '/usr/share/common-licenses/[A-Za-z0-9.+-]*[A-Za-z0-9+-]' \
    "$staging"/licenses/*.txt | sort -u); do
    cp -L "$licence" "$staging/licenses/common-licenses/$(basename "$licence").txt"
done
# Windows' line ends (Notepad before Windows 10 shows a text with LF alone as one line), and a
# byte order mark on a text that is not plain ASCII (Notepad reads UTF-8 without one as the
# system's code page).
find "$staging" -name '*.txt' -print0 | while IFS= read -r -d '' text; do
    {
        if LC_ALL=C grep -q '[^ -~[:cntrl:]]' "$text"; then printf '\xef\xbb\xbf'; fi
        sed 's/\r*$/\r/' "$text"
    } >"$text.crlf"
    mv "$text.crlf" "$text"
done

# Same bytes for the same commit: fixed permissions and times (zip keeps local time, hence UTC),
# the files in sorted order, no directory entries and no extra fields (-X: no uid, gid or Unix
# times).
find "$staging" -type f -exec chmod 0644 {} +
find "$staging" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
zip=$PWD/dist/$name.zip
rm -f "$zip"
(cd "$build/package" && find "$name" -type f | LC_ALL=C sort |
    TZ=UTC zip -X -D -q "$zip" -@)

# The source of the same commit, as git archives it (sorted, each file with the commit's time and
# the modes git keeps, 644 or 755, whatever git is set up with).
source_archive=lirandol-$version.tar.xz
git -c tar.umask=022 archive --format=tar --prefix="lirandol-$version/" "$commit" | xz -6 -T1 -c \
    >"dist/$source_archive"
(cd dist && sha256sum "$name.zip" "$source_archive" >SHA256SUMS)
file "$staging"/*.exe
echo "package-windows.sh: $zip, dist/$source_archive" >&2
# What check-reproducible.sh --windows may take as one of its two builds.
mkdir -p build/package-stamps
echo "$commit $(umask) ${TZ:-}" >build/package-stamps/windows
cat dist/SHA256SUMS
