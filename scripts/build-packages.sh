#!/usr/bin/env bash
# Builds the Debian packages lirandol and lirandol-cli (in build/packages/) with Debian's build
# flags from dpkg-buildflags (hardening: fortify, stack protector, relro with bindnow, PIE), and
# checks them with lintian: any error or warning fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

cmake --preset deb -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build --preset deb -j2
rm -f build/packages/*.deb
cpack --preset deb >/dev/null

packages=(build/packages/*.deb)
echo "build-packages.sh: built ${packages[*]}"
# --fail-on error,warning: the exit status says whether any package has an error or a warning.
lintian --fail-on error,warning --info "${packages[@]}"
echo "build-packages.sh: lintian found no errors and no warnings"
