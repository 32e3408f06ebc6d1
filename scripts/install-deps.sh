#!/usr/bin/env bash
# Installs the Debian packages that building and testing Lirandol need, asking apt only for the
# ones that are missing. Safe to run again and again.
#
#   scripts/install-deps.sh            the native build, the tests, the Qt front end
#   scripts/install-deps.sh --windows  also the mingw-w64 cross compilers and wine
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config
    libgtest-dev libgmock-dev
    libcli11-dev
    qt6-base-dev qt6-base-dev-tools libgl-dev
    clang libclang-rt-14-dev
    clang-format
    xvfb xauth x11-utils
)

for arg in "$@"; do
    case "$arg" in
        --windows) packages+=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine64) ;;
        *) echo "install-deps.sh: unknown option $arg" >&2; exit 2 ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if ((${#missing[@]} == 0)); then
    exit 0
fi

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
    sudo_cmd=(sudo)
fi

echo "install-deps.sh: installing ${missing[*]}" >&2
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
