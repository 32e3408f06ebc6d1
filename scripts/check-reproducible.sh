#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Shows that the packages are reproducible: builds the last commit twice, in folders of different
# names and depths, at different times, with another umask and time zone, and compares what was
# built byte for byte. With --windows, the Windows zip and its source archive the same way, one
# side with a winpthreads built afresh (a scratch folder of its own) and the other with the
# cached one. Prints each file's SHA-256; a file that differs fails the script, with the members
# that differ named.
#
#   scripts/check-reproducible.sh             the Debian source and binary packages
#                                             (scripts/build-packages.sh)
#   scripts/check-reproducible.sh --windows   the Windows zip and source archive
#                                             (scripts/package-windows.sh)
#   scripts/check-reproducible.sh --arch ARCH the command-line package for the boards, ARCH
#                                             arm64 or armhf (build-packages.sh --arch ARCH)
#
# Only committed work is built. The first build is the package script's own in this tree when it
# built this commit (build/package-stamps/ says so), else a clone in a temporary folder; the
# second is always a clone in a temporary folder, built in full with ccache off: an object file
# taken from a cache would hide a difference. The clones are removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

kind=deb
arch=
case "${1:-}" in
    --windows) kind=windows ;;
    --arch)
        arch=${2:-}
        if [[ $arch != arm64 && $arch != armhf ]]; then
            echo "check-reproducible.sh: --arch takes arm64 or armhf, not '$arch'" >&2
            exit 2
        fi
        ;;
    "") ;;
    *)
        echo "check-reproducible.sh: unknown option $1 (known: --windows, --arch arm64|armhf)" >&2
        exit 2
        ;;
esac
# What the package script is given, where it leaves its packages, and the stamp of its build.
script_args=()
packages_dir=build/packages
stamp=build/package-stamps/$kind
if [[ -n $arch ]]; then
    script_args=(--arch "$arch")
    packages_dir=build/packages-$arch
    stamp=build/package-stamps/deb-$arch
fi

commit=$(git rev-parse HEAD)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
first=$scratch/one/lirandol
second=$scratch/two/a-longer-folder/lirandol-copy

# Builds the commit in a clone at $1 with umask $2 and time zone $3, with ccache off and, for
# Windows, a winpthreads of its own; the results stay there.
build_in() {
    local dir=$1 mask=$2 zone=$3 script=scripts/build-packages.sh
    git clone --quiet --no-checkout "$PWD" "$dir"
    git -C "$dir" checkout --quiet --detach "$commit"
    echo "check-reproducible.sh: building $commit in $dir (umask $mask, TZ=$zone)" >&2
    if [[ $kind == windows ]]; then
        script=scripts/package-windows.sh
        export LIRANDOL_WINPTHREADS_ROOT=$scratch/winpthreads-$(basename "$dir")
    fi
    (cd "$dir" && umask "$mask" && TZ=$zone CCACHE_DISABLE=1 bash "$script" "${script_args[@]}" \
        >"$dir.log" 2>&1) ||
        { tail -n 30 "$dir.log" >&2; exit 1; }
}

# The built files of a tree, relative to it: the source and binary packages (their .buildinfo
# and .changes record the build's own time and machine), or the zip, the source archive and
# their checksums.
built_files() {
    if [[ -n $arch ]]; then
        (cd "$1" && ls "$packages_dir"/*.deb)
    elif [[ $kind == deb ]]; then
        (cd "$1" && ls "$packages_dir"/*.dsc "$packages_dir"/*.tar.xz "$packages_dir"/*.deb)
    else
        (cd "$1" && echo dist/SHA256SUMS && sed 's|^[0-9a-f]*  |dist/|' dist/SHA256SUMS)
    fi
}

# Names the members of two differing packages or archives that differ, and how.
explain() {
    local a=$1 b=$2 out=$scratch/unpacked
    rm -rf "$out"
    mkdir -p "$out/a" "$out/b"
    if [[ $a == *.deb ]]; then
        dpkg-deb -R "$a" "$out/a"
        dpkg-deb -R "$b" "$out/b"
        # The .deb's own members, then the control and the data archives' entries.
        diff <(ar tv "$a") <(ar tv "$b") >&2 || true
        diff <(dpkg-deb --ctrl-tarfile "$a" | tar -tv --full-time) \
            <(dpkg-deb --ctrl-tarfile "$b" | tar -tv --full-time) >&2 || true
        diff <(dpkg-deb --fsys-tarfile "$a" | tar -tv --full-time) \
            <(dpkg-deb --fsys-tarfile "$b" | tar -tv --full-time) >&2 || true
    elif [[ $a == *.zip ]]; then
        (cd "$out/a" && unzip -q "$a")
        (cd "$out/b" && unzip -q "$b")
        diff <(unzip -Zl "$a" | sed 1d) <(unzip -Zl "$b" | sed 1d) >&2 || true
    elif [[ $a == *.tar.* ]]; then
        tar -xf "$a" -C "$out/a"
        tar -xf "$b" -C "$out/b"
        diff <(tar -tvf "$a" --full-time) <(tar -tvf "$b" --full-time) >&2 || true
    else
        diff "$a" "$b" >&2 || true
    fi
    diff -rq "$out/a" "$out/b" >&2 || true
}

# This tree's own build of the commit, when the package script made one: "COMMIT UMASK TZ".
first_mask=0022 first_zone=UTC
if [[ -r $stamp && -z $(git status --porcelain --untracked-files=no) ]] &&
    read -r stamp_commit first_mask first_zone <"$stamp" && [[ $stamp_commit == "$commit" ]]; then
    first=$PWD
    first_zone=${first_zone:-UTC}
    echo "check-reproducible.sh: the first build is this tree's, of $commit" \
        "(umask $first_mask, TZ=$first_zone)" >&2
else
    build_in "$first" "$first_mask" "$first_zone"
fi
sleep 2  # a build at another second, for anything that would write the time of day
second_mask=0002 second_zone=Asia/Vladivostok
[[ $first_mask != "$second_mask" ]] || second_mask=0022
[[ $first_zone != "$second_zone" ]] || second_zone=UTC
build_in "$second" "$second_mask" "$second_zone"

status=0
mapfile -t files < <(built_files "$first")
if [[ "$(built_files "$second")" != "$(printf '%s\n' "${files[@]}")" ]]; then
    echo "check-reproducible.sh: the two builds made different files:" >&2
    diff <(printf '%s\n' "${files[@]}") <(built_files "$second") >&2 || true
    exit 1
fi
for file in "${files[@]}"; do
    if cmp -s "$first/$file" "$second/$file"; then
        echo "same      $(cd "$first" && sha256sum "$file")"
    else
        echo "DIFFERENT $file:" >&2
        (cd "$first" && sha256sum "$file") >&2
        (cd "$second" && sha256sum "$file") >&2
        explain "$first/$file" "$second/$file"
        status=1
    fi
done
if ((status == 0)); then
    echo "check-reproducible.sh: both builds of $commit are byte for byte the same" >&2
fi
exit $status
