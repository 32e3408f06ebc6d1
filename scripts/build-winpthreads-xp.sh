#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds winpthreads (the POSIX threads of mingw-w64, which std::thread and std::mutex stand on)
# for Windows XP, for the i686 and x86_64 cross builds (or those named: build-winpthreads-xp.sh
# i686), and prints nothing but progress.
#
# Debian's prebuilt libwinpthread.a is built for a newer Windows and imports GetTickCount64,
# which Windows XP's KERNEL32 lacks: a program linked with it does not start there. The same
# library built from Debian's own mingw-w64 source package with _WIN32_WINNT=0x0501 uses
# GetTickCount instead. The source version is the one of the installed mingw-w64 headers, so the
# library matches them.
#
# The result goes to $LIRANDOL_WINPTHREADS_ROOT (default ~/.cache/lirandol-winpthreads-xp) as
# VERSION/ARCH/libwinpthread.a and libpthread.a (the name the compiler's own link line uses);
# cmake/toolchains/mingw-common.cmake links it ahead of the prebuilt one and fails when it is
# missing. A rerun with the library in place, built with the same flags, does nothing.
#
# The library is reproducible: its scratch folder (a new name each time) is mapped to "." in
# every path the compiler writes (__FILE__ in its assertions, which end up in the programs), so
# a fresh build links the same programs as the cached one (scripts/check-reproducible.sh
# --windows builds one side with a fresh one).
#
# The source comes through apt-get source, with a deb-src entry made in a scratch folder from
# this machine's own Debian source entries and handed to apt with -o options: the machine's apt
# configuration stays as it was.
set -euo pipefail
cd "$(dirname "$0")/.."

root=${LIRANDOL_WINPTHREADS_ROOT:-$HOME/.cache/lirandol-winpthreads-xp}
# The architectures named (i686, x86_64), else both.
arches=("$@")
((${#arches[@]} > 0)) || arches=(i686 x86_64)

version=$(dpkg-query -W -f='${source:Version}' mingw-w64-common 2>/dev/null || true)
if [[ -z $version ]]; then
    echo "build-winpthreads-xp.sh: mingw-w64-common is not installed" \
        "(scripts/install-deps.sh --windows installs it)" >&2
    exit 1
fi

# The flags, with the scratch folder as WORK; a cached library built with others is built again.
flags='-O2 -g -D_WIN32_WINNT=0x0501 -DWINVER=0x0501 -ffile-prefix-map=WORK=.'
todo=()
for arch in "${arches[@]}"; do
    out=$root/$version/$arch
    [[ -e $out/libwinpthread.a && -e $out/libpthread.a &&
        $(cat "$out/flags" 2>/dev/null) == "$flags" ]] || todo+=("$arch")
done
if ((${#todo[@]} == 0)); then
    echo "build-winpthreads-xp.sh: winpthreads $version for XP is in $root/$version" >&2
    exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# apt's download user must be able to write here.
chmod 755 "$work"

# The machine's own entries, as source entries: deb822 files where there are any, else the
# one-line form.
shopt -s nullglob
deb822=(/etc/apt/sources.list.d/*.sources)
if ((${#deb822[@]} > 0)); then
    list=$work/src.sources
    for file in "${deb822[@]}"; do
        sed -E 's/^Types:[[:space:]]*deb$/Types: deb-src/' "$file"
        echo
    done >"$list"
else
    list=$work/src.list
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -e $file ]] && sed -nE 's/^deb([[:space:]])/deb-src\1/p' "$file"
    done >"$list"
fi
shopt -u nullglob
mkdir -p "$work/lists/partial"
apt_options=(-o Dir::Etc::SourceList="$list" -o Dir::Etc::SourceParts=/dev/null
    -o Dir::State::Lists="$work/lists")

echo "build-winpthreads-xp.sh: fetching the source of mingw-w64 $version" >&2
apt-get "${apt_options[@]}" update -qq
(cd "$work" && apt-get "${apt_options[@]}" source --download-only -qq "mingw-w64=$version") \
    >/dev/null
(cd "$work" && dpkg-source -x ./*.dsc source) >/dev/null
source_dir=$work/source/mingw-w64-libraries/winpthreads
[[ -x $source_dir/configure ]] ||
    { echo "build-winpthreads-xp.sh: no winpthreads in mingw-w64 $version" >&2; exit 1; }

for arch in "${todo[@]}"; do
    echo "build-winpthreads-xp.sh: building winpthreads for $arch, Windows XP" >&2
    build=$work/build-$arch
    mkdir -p "$build"
    (
        cd "$build"
        "$source_dir/configure" --host="$arch-w64-mingw32" --prefix="$work/install-$arch" \
            --disable-shared --enable-static \
            CFLAGS="${flags//WORK/$work}" >/dev/null
        make -j"$(nproc)" >/dev/null
        make install >/dev/null
    )
    library=$work/install-$arch/lib/libwinpthread.a
    # Keep it true: the library built must not import what XP lacks.
    if "$arch-w64-mingw32-nm" "$library" | grep -q '__imp_GetTickCount64\|__imp__GetTickCount64'; then
        echo "build-winpthreads-xp.sh: the $arch library still imports GetTickCount64" >&2
        exit 1
    fi
    out=$root/$version/$arch
    mkdir -p "$out.new"
    cp "$library" "$out.new/libwinpthread.a"
    cp "$library" "$out.new/libpthread.a"
    echo "$flags" >"$out.new/flags"
    rm -rf "$out"
    mv "$out.new" "$out"
done
echo "build-winpthreads-xp.sh: winpthreads $version for XP is in $root/$version" >&2
