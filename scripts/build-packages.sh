#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian source package lirandol and its binary packages lirandol (the desktop
# program) and lirandol-cli (the command-line tool) from the last commit, with dpkg-buildpackage
# and debian/ (debhelper, Debian's build flags: fortify, stack protector, relro with bindnow,
# PIE), into build/packages/: the .dsc and .tar.xz, the two .debs, the .buildinfo and the .changes.
# Checks the desktop program's AppStream data with appstreamcli, its menu entries with
# desktop-file-validate, and everything built with lintian --pedantic: any error, warning, info
# or pedantic note fails the script. Prints the SHA-256 of each package.
#
#   scripts/build-packages.sh                  this machine's architecture: the source package,
#                                              lirandol and lirandol-cli, into build/packages/
#   scripts/build-packages.sh --arch ARCH      lirandol-cli alone for the boards, ARCH arm64 or
#                                              armhf, cross-built with Debian's cross toolchain
#                                              (scripts/install-deps.sh --arm), into
#                                              build/packages-ARCH/
#
# A cross build is dpkg-buildpackage -a ARCH with the build profiles cross, nocheck and
# pkg.lirandol.cli-only (no desktop program, no Qt); its manual page is made from the help of the
# same tool built for this machine (debian/rules), and lintian checks it as it checks the others.
# LIRANDOL_JOBS: parallel compile jobs (default: the number of processors).
#
# The commit is exported (git archive) into build/deb/lirandol-VERSION and built there, so that
# what is built is what the source package holds; changes not committed are not in it.
#
# The packages are reproducible: built from the same commit, in another folder or at another
# time, they are the same bytes (scripts/check-reproducible.sh shows it). Every date in them is
# the last commit's (SOURCE_DATE_EPOCH: file times in the archives, the manual pages' date, the
# Qt resources' times), and dpkg-buildflags maps the build folder to "." in the binaries.
set -euo pipefail
cd "$(dirname "$0")/.."

arch=
case "${1:-}" in
    --arch)
        arch=${2:-}
        case "$arch" in
            arm64 | armhf) ;;
            *)
                echo "build-packages.sh: --arch takes arm64 or armhf, not '$arch'" >&2
                exit 2
                ;;
        esac
        ;;
    "") ;;
    *)
        echo "build-packages.sh: unknown option $1 (known: --arch arm64|armhf)" >&2
        exit 2
        ;;
esac
# A ccache set up with a base_dir hands the compiler relative source paths, which end up in the
# debug information and so in the build id of every binary: the packages would then differ from
# a build without ccache. The packages are built with the paths as given.
export CCACHE_BASEDIR=
# debhelper gives the build a HOME of its own; ccache keeps its objects where it always does.
if command -v ccache >/dev/null; then
    CCACHE_DIR=${CCACHE_DIR:-$(ccache -k cache_dir)}
    export CCACHE_DIR
fi

# The exported files get their modes from git and this umask; the source archive keeps them.
umask 022
commit=$(git rev-parse HEAD)
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export SOURCE_DATE_EPOCH
version=$(dpkg-parsechangelog -l debian/changelog -S Version)
project_version=$(sed -n '/^project(Lirandol/,/)/s/^ *VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
if [[ $version != "$project_version" ]]; then
    echo "build-packages.sh: debian/changelog's newest entry is $version," \
        "the project is $project_version (CMakeLists.txt)" >&2
    exit 1
fi
if [[ -n $(git status --porcelain --untracked-files=no) ]]; then
    echo "build-packages.sh: note: the changes not committed are not in the packages," \
        "which are built from commit $commit" >&2
fi

stage=build/deb
packages_dir=build/packages
stamp=build/package-stamps/deb
buildpackage=(-us -uc)
if [[ -n $arch ]]; then
    stage=build/deb-$arch
    packages_dir=build/packages-$arch
    stamp=build/package-stamps/deb-$arch
    # -B: the binary package only; the source package is the native build's.
    buildpackage+=(-B -a "$arch" -Pcross,nocheck,pkg.lirandol.cli-only)
fi
source_dir=$stage/lirandol-$version
rm -rf "$stage"
mkdir -p "$source_dir"
git -c tar.umask=022 archive --format=tar "$commit" | tar -x -C "$source_dir"
echo "build-packages.sh: building $commit in $source_dir" >&2
# -us -uc: nothing is signed; the logs go to a file, shown when the build fails.
(cd "$source_dir" && dpkg-buildpackage "${buildpackage[@]}" -j"${LIRANDOL_JOBS:-$(nproc)}") \
    >"$stage/build.log" 2>&1 || { tail -n 40 "$stage/build.log" >&2; exit 1; }

rm -rf "$packages_dir"
mkdir -p "$packages_dir"
mv "$stage"/*.deb "$stage"/*.buildinfo "$stage"/*.changes "$packages_dir"/
rm -rf "$source_dir"
changes=("$packages_dir"/*.changes)
if [[ -n $arch ]]; then
    packages=("$packages_dir"/*.deb)
else
    mv "$stage"/*.dsc "$stage"/*.tar.* "$packages_dir"/
    packages=("$packages_dir"/*.dsc "$packages_dir"/*.tar.xz "$packages_dir"/*.deb)
fi
echo "build-packages.sh: built ${packages[*]}"

# The desktop program's AppStream data and menu entries, as the package installs them.
# --strict: an info or a warning fails as an error does; only the pedantic hints pass.
if [[ -z $arch ]]; then
    contents=$stage/contents
    dpkg-deb -x "$packages_dir"/lirandol_"$version"_*.deb "$contents"
    for metainfo in "$contents"/usr/share/metainfo/*.xml; do
        appstreamcli validate --no-net --strict "$metainfo"
    done
    echo "build-packages.sh: appstreamcli found no errors and no warnings"
    for entry in "$contents"/usr/share/applications/*.desktop; do
        desktop-file-validate "$entry"
    done
    echo "build-packages.sh: desktop-file-validate found nothing to report"
    rm -rf "$contents"
fi
# --fail-on: the exit status says whether lintian showed anything at all.
lintian --pedantic --info --fail-on error,warning,info,pedantic "${changes[@]}"
echo "build-packages.sh: lintian --pedantic found nothing to report"
# What check-reproducible.sh may take as one of its two builds: this commit, built by this
# script as committed.
mkdir -p build/package-stamps
if [[ -z $(git status --porcelain --untracked-files=no -- scripts/build-packages.sh) ]]; then
    echo "$commit $(umask) ${TZ:-}" >"$stamp"
else
    rm -f "$stamp"
fi
sha256sum "${packages[@]}"
