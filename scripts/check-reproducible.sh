#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Shows that the packages are reproducible: clones the last commit twice into two temporary
# folders of different names and depths, builds the Debian packages in each (one after the
# other, so at different times, and with another umask and time zone), and compares them byte
# for byte. With --windows, the Windows zip the same way. Prints each file's SHA-256; a file that
# differs fails the script, with the members that differ named.
#
#   scripts/check-reproducible.sh             the Debian packages (scripts/build-packages.sh)
#   scripts/check-reproducible.sh --windows   the Windows zip (scripts/package-windows.sh)
#
# Only committed work is built. Each clone is a full build, with ccache off: an object file that
# one clone took from the other's cache would hide a difference; the clones are removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_DISABLE=1

kind=deb
case "${1:-}" in
    --windows) kind=windows ;;
    "") ;;
    *)
        echo "check-reproducible.sh: unknown option $1 (known: --windows)" >&2
        exit 2
        ;;
esac

commit=$(git rev-parse HEAD)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
first=$scratch/one/lirandol
second=$scratch/two/a-longer-folder/lirandol-copy

# Builds the commit in a clone at $1 with umask $2 and time zone $3; the results stay there.
build_in() {
    local dir=$1 mask=$2 zone=$3
    git clone --quiet --no-checkout "$PWD" "$dir"
    git -C "$dir" checkout --quiet --detach "$commit"
    echo "check-reproducible.sh: building $commit in $dir (umask $mask, TZ=$zone)" >&2
    if [[ $kind == deb ]]; then
        (cd "$dir" && umask "$mask" && TZ=$zone bash scripts/build-packages.sh >"$dir.log" 2>&1) ||
            { tail -n 30 "$dir.log" >&2; exit 1; }
    else
        (cd "$dir" && umask "$mask" && TZ=$zone bash scripts/package-windows.sh >"$dir.log" 2>&1) ||
            { tail -n 30 "$dir.log" >&2; exit 1; }
    fi
}

# The built files of a clone, relative to it.
built_files() {
    if [[ $kind == deb ]]; then
        (cd "$1" && ls build/packages/*.deb)
    else
        (cd "$1" && ls dist/*.zip dist/SHA256SUMS)
    fi
}

# Names the members of two differing packages that differ, and how.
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
    else
        (cd "$out/a" && unzip -q "$a")
        (cd "$out/b" && unzip -q "$b")
        diff <(unzip -Zl "$a" | sed 1d) <(unzip -Zl "$b" | sed 1d) >&2 || true
    fi
    diff -rq "$out/a" "$out/b" >&2 || true
}

build_in "$first" 0022 UTC
sleep 2  # a build at another second, for anything that would write the time of day
build_in "$second" 0002 Asia/Vladivostok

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
