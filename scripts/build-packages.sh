#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian packages lirandol and lirandol-cli (in build/packages/) with Debian's build
# flags from dpkg-buildflags (hardening: fortify, stack protector, relro with bindnow, PIE), checks
# the desktop program's AppStream data with appstreamcli and the packages with lintian: any error
# or warning fails the script. Prints each package's SHA-256.
#
# The packages are reproducible: built from the same commit, in another folder or at another
# time, they are the same bytes (scripts/check-reproducible.sh shows it). Every date in them is
# the last commit's (SOURCE_DATE_EPOCH: file times in the archives, the manual pages' date, the
# Qt resources' times), and dpkg-buildflags maps the source folder to "." in the binaries.
set -euo pipefail
cd "$(dirname "$0")/.."
# A ccache set up with a base_dir hands the compiler relative source paths, which end up in the
# debug information and so in the build id of every binary: the packages would then differ from
# a build without ccache. The packages are built with the paths as given.
export CCACHE_BASEDIR=

# CPack gives the members of the .deb (its ar archive) the modes the builder's umask leaves.
umask 022
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export SOURCE_DATE_EPOCH
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

# --strict: an info or a warning fails as an error does; only the pedantic hints pass.
appstreamcli validate --no-net --strict ui/qt/share/io.github.lirandol.Lirandol.metainfo.xml
echo "build-packages.sh: appstreamcli found no errors and no warnings"

cmake --preset deb -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build --preset deb -j2
rm -f build/packages/*.deb
cpack --preset deb >/dev/null

packages=(build/packages/*.deb)
echo "build-packages.sh: built ${packages[*]}"
# --fail-on error,warning: the exit status says whether any package has an error or a warning.
lintian --fail-on error,warning --info "${packages[@]}"
echo "build-packages.sh: lintian found no errors and no warnings"
sha256sum "${packages[@]}"
