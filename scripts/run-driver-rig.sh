#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The driver rig: boots a small Linux guest in QEMU (TCG) and runs the release lirandol-cli in it
# against the kernel's real serial drivers: the 8250 driver on a second emulated 16550 (ttyS1)
# and ftdi_sio on QEMU's emulated FTDI USB-serial adapter on xHCI (ttyUSB0). The host ends of
# both ports are unix sockets with virtual acceptors on them; the adapter is pulled out and
# plugged back over QMP; QEMU's trace shows the line settings and modem lines the drivers set.
# Prints a table of the checks; exits non-zero if any failed or the guest could not be run.
#
#   scripts/run-driver-rig.sh [--arch arm64] [--only TEXT] [--seed N]
#
# --only runs the checks whose name contains TEXT: a driver's name (ch341, pl2303, cp210x,
# cdc_acm) runs that driver's checks. LIRANDOL_RIG_KEEP=1 keeps the run's logs.
#
# --arch arm64: an arm64 guest instead (qemu-system-aarch64, the virt machine, TCG) with the
# arm64 release build of lirandol-cli (Debian's cross compiler, scripts/install-deps.sh --arm):
# the checks of ftdi_sio, ch341 and cp210x, the drivers of the adapters a board's bench has (the
# virt machine has no 16550 for the 8250 checks).
#
# The guest's kernel comes from Debian's linux-image-6.1.0-*-amd64 (or -arm64) package, and the
# arm64 guest's busybox from busybox-static:arm64, downloaded and unpacked (never installed); they
# and the initramfs are kept under ${XDG_CACHE_HOME:-~/.cache}/lirandol/driver-rig between runs.
set -euo pipefail
cd "$(dirname "$0")/.."

arch=amd64
if [[ ${1:-} == --arch ]]; then
    arch=${2:-}
    shift 2 || shift $#
    if [[ $arch != amd64 && $arch != arm64 ]]; then
        echo "run-driver-rig.sh: --arch takes amd64 or arm64, not '$arch'" >&2
        exit 2
    fi
fi
qemu_package=qemu-system-x86
[[ $arch == amd64 ]] || qemu_package=qemu-system-arm

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
    sudo_cmd=(sudo)
fi
missing=()
for p in "$qemu_package" busybox-static python3 libusbredirparser-dev pkg-config; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if ((${#missing[@]})); then
    echo "run-driver-rig.sh: installing ${missing[*]}" >&2
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
fi

cache=${XDG_CACHE_HOME:-$HOME/.cache}/lirandol/driver-rig
mkdir -p "$cache"

# Unpacks the package $1 (NAME or NAME:ARCH) into the cache once; prints the folder.
unpacked() {
    local folder=$cache/${1/:/-} download
    if [[ ! -e $folder/.unpacked ]]; then
        echo "run-driver-rig.sh: fetching $1" >&2
        download=$(mktemp -d)
        chmod 777 "$download"  # apt-get download hands the file over to the _apt user
        (cd "$download" && apt-get download -q "$1" >/dev/null)
        rm -rf "$folder"
        dpkg -x "$download"/*.deb "$folder"
        rm -rf "$download"
        touch "$folder/.unpacked"
    fi
    echo "$folder"
}

# The newest 6.1 kernel the machine's apt sources offer.
package=$(apt-cache search --names-only "^linux-image-6\.1\.0-[0-9]+-$arch\$" | cut -d' ' -f1 |
    sort -V | tail -n 1)
if [[ -z $package ]]; then
    echo "run-driver-rig.sh: no linux-image-6.1.0-*-$arch package in the apt sources" >&2
    exit 2
fi
kernel=$(unpacked "$package")

# The host's side (the acceptors, and the tool that prints the image they expect) is always
# this machine's release build; the guest's tool is that or the arm64 one.
cmake --preset release >/dev/null
cmake --build --preset release --target lirandol-cli lirandol-rig-acceptors >/dev/null
guest=(--tool build/release/cli/lirandol-cli --busybox "$(command -v busybox)")
if [[ $arch == arm64 ]]; then
    cmake --preset arm64-release >/dev/null
    cmake --build --preset arm64-release --target lirandol-cli >/dev/null
    guest=(--arch arm64 --tool build/arm64-release/cli/lirandol-cli
        --busybox "$(unpacked busybox-static:arm64)/bin/busybox")
fi

# The emulated USB-serial chips: built with the host's compiler against libusbredirparser, once
# for each version of their sources.
chips_sources=(scripts/driver-rig/usb/*.cpp scripts/driver-rig/usb/*.h)
chips=$cache/lirandol-rig-usb-$(cat "${chips_sources[@]}" | sha256sum | cut -c1-16)
if [[ ! -x $chips ]]; then
    rm -f "$cache"/lirandol-rig-usb-*
    "${CXX:-c++}" -std=c++20 -O2 -Wall -Wextra -Werror $(pkg-config --cflags libusbredirparser-0.5) \
        -o "$chips.partial" scripts/driver-rig/usb/*.cpp $(pkg-config --libs libusbredirparser-0.5)
    mv "$chips.partial" "$chips"
fi

work=$(mktemp -d)
if [[ -n ${LIRANDOL_RIG_KEEP:-} ]]; then
    echo "run-driver-rig.sh: the run's logs stay in $work" >&2  # chips.log, trace.log, dmesg.txt
else
    trap 'rm -rf "$work"' EXIT
fi
status=0
python3 -B scripts/driver-rig/rig.py --kernel "$kernel" --cache "$cache" --work "$work" \
    "${guest[@]}" --host-tool build/release/cli/lirandol-cli \
    --acceptors build/release/sim/lirandol-rig-acceptors --usb-chips "$chips" \
    "$@" || status=$?
if ((status != 0)) && [[ -s $work/boot.log ]]; then
    echo "run-driver-rig.sh: the guest's boot log ends:" >&2
    tail -n 20 "$work/boot.log" >&2
fi
exit "$status"
