#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The driver rig: boots a small Linux guest in QEMU (TCG) and runs the release lirandol-cli in it
# against the kernel's real serial drivers: the 8250 driver on a second emulated 16550 (ttyS1)
# and ftdi_sio on QEMU's emulated FTDI USB-serial adapter on xHCI (ttyUSB0). The host ends of
# both ports are unix sockets with virtual acceptors on them; the adapter is pulled out and
# plugged back over QMP; QEMU's trace shows the line settings and modem lines the drivers set.
# Prints a table of the checks; exits non-zero if any failed or the guest could not be run.
#
#   scripts/run-driver-rig.sh [--only TEXT] [--seed N]
#
# --only runs the checks whose name contains TEXT: a driver's name (ch341, pl2303, cp210x,
# cdc_acm) runs that driver's checks. LIRANDOL_RIG_KEEP=1 keeps the run's logs.
#
# The guest's kernel comes from Debian's linux-image-6.1.0-*-amd64 package, downloaded and
# unpacked (never installed); it and the initramfs are kept under
# ${XDG_CACHE_HOME:-~/.cache}/lirandol/driver-rig between runs.
set -euo pipefail
cd "$(dirname "$0")/.."

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
    sudo_cmd=(sudo)
fi
missing=()
for p in qemu-system-x86 busybox-static python3 libusbredirparser-dev pkg-config; do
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

# The newest 6.1 kernel the machine's apt sources offer, unpacked once.
package=$(apt-cache search --names-only '^linux-image-6\.1\.0-[0-9]+-amd64$' | cut -d' ' -f1 |
    sort -V | tail -n 1)
if [[ -z $package ]]; then
    echo "run-driver-rig.sh: no linux-image-6.1.0-*-amd64 package in the apt sources" >&2
    exit 2
fi
kernel=$cache/$package
if [[ ! -e $kernel/.unpacked ]]; then
    echo "run-driver-rig.sh: fetching $package" >&2
    download=$(mktemp -d)
    chmod 777 "$download"  # apt-get download hands the file over to the _apt user
    (cd "$download" && apt-get download -q "$package" >/dev/null)
    rm -rf "$kernel"
    dpkg -x "$download"/"$package"_*.deb "$kernel"
    rm -rf "$download"
    touch "$kernel/.unpacked"
fi

cmake --preset release >/dev/null
cmake --build --preset release --target lirandol-cli lirandol-rig-acceptors >/dev/null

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
    --tool build/release/cli/lirandol-cli --acceptors build/release/sim/lirandol-rig-acceptors \
    --usb-chips "$chips" \
    "$@" || status=$?
if ((status != 0)) && [[ -s $work/boot.log ]]; then
    echo "run-driver-rig.sh: the guest's boot log ends:" >&2
    tail -n 20 "$work/boot.log" >&2
fi
exit "$status"
