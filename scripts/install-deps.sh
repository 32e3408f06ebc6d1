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
    # The Qt program: Wine's Tahoma (the metrics its windows are laid out for) and a sans-serif
    # fallback; its screenshots (xdotool clicks, ImageMagick's import grabs); redrawing its icon
    # (rsvg-convert); its Debian packages (dpkg-shlibdeps reads their library dependencies).
    fonts-wine fonts-dejavu-core xdotool imagemagick librsvg2-bin dpkg-dev file
    # The manual pages, written from each tool's --help; the packages' check.
    help2man lintian
)

windows=0
for arg in "$@"; do
    case "$arg" in
        --windows)
            windows=1
            # Cross compilers, GoogleTest's sources for the cross builds, wine64 for the tests,
            # wine32 for the 32-bit program and Tahoma for its screenshots.
            packages+=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix googletest file
                wine64 wine32:i386 fonts-wine)
            ;;
        *) echo "install-deps.sh: unknown option $arg" >&2; exit 2 ;;
    esac
done

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
    sudo_cmd=(sudo)
fi

# wine32 is an i386 package; qemu-user 10 (which runs it on hosts that cannot run 32-bit code;
# version 7.2 fails at wine's start-up) comes from bookworm-backports.
backports=/etc/apt/sources.list.d/bookworm-backports.sources
if ((windows)); then
    apt_changed=0
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        "${sudo_cmd[@]}" dpkg --add-architecture i386
        apt_changed=1
    fi
    if [[ ! -e $backports ]] && grep -q bookworm /etc/os-release; then
        printf '%s\n' 'Types: deb' 'URIs: http://deb.debian.org/debian' 'Suites: bookworm-backports' \
            'Components: main' 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' |
            "${sudo_cmd[@]}" tee "$backports" >/dev/null
        apt_changed=1
    fi
    if ((apt_changed)); then
        "${sudo_cmd[@]}" apt-get update -qq
    fi
    qemu_version=$(dpkg-query -W -f='${Version}' qemu-user-static 2>/dev/null || true)
    if [[ -z $qemu_version ]] || dpkg --compare-versions "$qemu_version" lt 1:10; then
        echo "install-deps.sh: installing qemu-user-static from bookworm-backports" >&2
        DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq \
            --no-install-recommends -t bookworm-backports qemu-user-static >/dev/null
    fi
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if ((${#missing[@]} == 0)); then
    exit 0
fi

echo "install-deps.sh: installing ${missing[*]}" >&2
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
