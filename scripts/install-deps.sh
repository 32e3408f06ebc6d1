#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that building and testing Lirandol need, asking apt only for the
# ones that are missing. Safe to run again and again.
#
#   scripts/install-deps.sh            the native build and tests, the Qt program, its Debian
#                                      packages and screenshots; installs packages and nothing else
#   scripts/install-deps.sh --fuzz     also clang and its libFuzzer runtime (scripts/run-fuzz.sh)
#   scripts/install-deps.sh --windows  also the mingw-w64 cross compilers and wine: this adds the
#                                      i386 architecture (wine32) and, on bookworm, its backports
#                                      suite (qemu-user 10), written from this machine's own
#                                      Debian source entry
#   scripts/install-deps.sh --arm      also Debian's cross toolchains for arm64 and armhf, the
#                                      test libraries of both through multiarch (the arm64 and
#                                      armhf architectures are added) and qemu-user-static, which
#                                      runs the cross-built tests (scripts/run-arm-tests.sh)
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config git ccache
    libgtest-dev libgmock-dev
    libcli11-dev nlohmann-json3-dev
    # Whether a terminal moves its cursor, from the terminal database (libtinfo).
    libncurses-dev
    qt6-base-dev qt6-base-dev-tools libgl-dev
    clang-format clang-tidy
    xvfb xauth x11-utils
    # A window manager that frames windows, for the tests of where the windows open.
    openbox
    # The desktop program watches its X connection through libxcb.
    libxcb1-dev
    # The Qt program: Wine's Tahoma (the metrics its windows are laid out for) and a sans-serif
    # fallback; its screenshots (xdotool clicks, ImageMagick's import grabs); redrawing its icon
    # (rsvg-convert); its Debian packages (dpkg-shlibdeps reads their library dependencies).
    fonts-wine fonts-dejavu-core xdotool imagemagick librsvg2-bin dpkg-dev file
    # The manual pages, written from each tool's --help; the Debian packages' build (debhelper,
    # through dpkg-buildpackage) and checks (lintian, appstreamcli for the desktop program's
    # AppStream data, desktop-file-validate for its menu entries); xz for the source archive.
    help2man debhelper lintian appstream desktop-file-utils xz-utils
)

windows=0
arm=0
for arg in "$@"; do
    case "$arg" in
        --fuzz)
            packages+=(clang libclang-rt-14-dev)
            ;;
        --windows)
            windows=1
            # Cross compilers, GoogleTest's sources for the cross builds, wine64 for the tests,
            # wine32 for the 32-bit program and Tahoma for its screenshots; a 32-bit Linux C
            # compiler for wine32's copy of the modem-line test fixture; tmux and the locale
            # sources for the console test (wine's console in a Russian locale, read back); zip
            # and unzip for the program's zip.
            packages+=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix googletest file
                wine64 wine32:i386 fonts-wine gcc-i686-linux-gnu libc6-dev-i386-cross
                tmux locales zip unzip)
            ;;
        --arm)
            arm=1
            # GoogleTest's libraries and the terminal database's (libtinfo, in libncurses-dev)
            # are built per architecture (Multi-Arch: same); CLI11 and nlohmann-json are headers
            # for every architecture and come with the native list. The packages' dependency on
            # the C++ library is read from its symbols, which come with libstdc++6 of the target
            # (the cross toolchain's copy has none); the tests run under qemu-user with the
            # target's libc6 and libstdc++6 (cmake/toolchains/debian-cross.cmake).
            packages+=(crossbuild-essential-arm64 crossbuild-essential-armhf
                libgtest-dev:arm64 libgmock-dev:arm64 libgtest-dev:armhf libgmock-dev:armhf
                libncurses-dev:arm64 libncurses-dev:armhf libc6:arm64 libc6:armhf
                libstdc++6:arm64 libstdc++6:armhf)
            ;;
        *)
            echo "install-deps.sh: unknown option $arg (known: --fuzz, --windows, --arm)" >&2
            exit 2
            ;;
    esac
done

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
    sudo_cmd=(sudo)
fi
# Other work on the machine may hold apt's lock for a while: wait for it rather than fail.
apt_get() {
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 "$@"
}

# Prints the URI and the Signed-By value (a key file, or an inline key over several lines) of
# this machine's entry for the Debian suite $1, one per line, from the deb822 sources
# (/etc/apt/sources.list.d/*.sources) or else the one-line ones (sources.list and *.list).
debian_source_entry() {
    local suite=$1 file
    for file in /etc/apt/sources.list.d/*.sources; do
        [[ -e $file ]] || continue
        if awk -v suite="$suite" '
            function flush() {
                if (types ~ /(^| )deb( |$)/ && (" " suites " ") ~ (" " suite " ") && uri != "") {
                    print uri; printf "%s", key; found = 1; exit
                }
                types = suites = uri = key = ""; field = ""
            }
            /^#/ { next }
            /^[ \t]*$/ { flush(); next }
            /^[ \t]/ { if (field == "signed-by") key = key $0 "\n"; next }
            {
                field = tolower(substr($0, 1, index($0, ":") - 1))
                value = substr($0, index($0, ":") + 1); sub(/^[ \t]+/, "", value)
                if (field == "types") types = value
                else if (field == "suites") suites = value
                else if (field == "uris") { split(value, u, /[ \t]+/); uri = u[1] }
                else if (field == "signed-by" && value != "") key = value "\n"
            }
            END { if (!found) flush(); exit !found }' "$file"; then
            return 0
        fi
    done
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -e $file ]] || continue
        if awk -v suite="$suite" '
            $1 != "deb" { next }
            {
                options = ""; i = 2
                if ($2 ~ /^\[/) {
                    while (i <= NF) { options = options " " $i; if ($i ~ /\]$/) break; i++ }
                    i++
                }
                if ($(i + 1) != suite) next
                print $i
                if (match(options, /signed-by=[^] ]+/)) print substr(options, RSTART + 10, RLENGTH - 10)
                found = 1; exit
            }
            END { exit !found }' "$file"; then
            return 0
        fi
    done
    return 1
}

# Adds the backports suite of this Debian release, from the same archive and with the same
# signing key as the machine's own entry for the release.
add_backports_source() {
    local codename=$1 target=/etc/apt/sources.list.d/$1-backports.sources entry uri key
    if grep -rqs --include='*.sources' --include='*.list' -- "$codename-backports" \
        /etc/apt/sources.list /etc/apt/sources.list.d/; then
        return 1  # already there
    fi
    if ! entry=$(debian_source_entry "$codename"); then
        echo "install-deps.sh: no apt source for $codename found in /etc/apt; cannot add" \
            "$codename-backports" >&2
        exit 1
    fi
    uri=$(head -n 1 <<<"$entry")
    key=$(tail -n +2 <<<"$entry")
    {
        printf '%s\n' 'Types: deb' "URIs: $uri" "Suites: $codename-backports" 'Components: main'
        if [[ $key == ' '* ]]; then
            printf 'Signed-By:\n%s\n' "$key"  # an inline key, one indented line per line
        elif [[ -n $key ]]; then
            printf 'Signed-By: %s\n' "$key"
        fi
    } | "${sudo_cmd[@]}" tee "$target" >/dev/null
    echo "install-deps.sh: added $target (from the machine's $codename entry: $uri)" >&2
}

# wine32 is an i386 package; qemu-user 10 (which runs it on hosts that cannot run 32-bit code;
# version 7.2 fails at wine's start-up) comes from bookworm-backports. The arm builds' tests run
# under the same qemu-user.
if ((windows || arm)); then
    apt_changed=0
    foreign=()
    ((windows)) && foreign+=(i386)
    ((arm)) && foreign+=(arm64 armhf)
    for architecture in "${foreign[@]}"; do
        if ! dpkg --print-foreign-architectures | grep -qx "$architecture"; then
            "${sudo_cmd[@]}" dpkg --add-architecture "$architecture"
            apt_changed=1
        fi
    done
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    qemu_suite=()
    if [[ $codename == bookworm ]]; then
        qemu_suite=(-t bookworm-backports)
        if add_backports_source "$codename"; then
            apt_changed=1
        fi
    fi
    if ((apt_changed)); then
        apt_get update -qq
    fi
    qemu_version=$(dpkg-query -W -f='${Version}' qemu-user-static 2>/dev/null || true)
    if [[ -z $qemu_version ]] || dpkg --compare-versions "$qemu_version" lt 1:10; then
        echo "install-deps.sh: installing qemu-user-static ${qemu_suite[*]}" >&2
        apt_get install -y -qq --no-install-recommends "${qemu_suite[@]}" qemu-user-static \
            >/dev/null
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
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
