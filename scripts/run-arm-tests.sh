#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds lirandol-cli and the Linux tests for the ARM boards with Debian's cross toolchains
# and runs the tests under qemu-user, for each architecture in turn:
#   arm64  (aarch64-linux-gnu: 64-bit boards)            preset arm64-test
#   armhf  (arm-linux-gnueabihf: 32-bit ARMv7 boards)    preset armhf-test
# The packages come from `scripts/install-deps.sh --arm`. Tests that cannot run under qemu-user
# (real-time bounds, a terminal call it does not pass on) skip themselves there and say why; the
# script lists them at the end of each run.
#
#   scripts/run-arm-tests.sh [arm64|armhf]...   (default: both)
# LIRANDOL_JOBS: parallel compile and test jobs (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."

architectures=("$@")
if ((${#architectures[@]} == 0)); then
    architectures=(arm64 armhf)
fi
jobs=${LIRANDOL_JOBS:-$(nproc)}
started=$SECONDS
step() { echo "== $* ($((SECONDS - started)) s)" >&2; }

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
    sudo_cmd=(sudo)
fi
# The tests start lirandol-cli and their fixtures as programs of their own: the kernel hands
# those to qemu-user through binfmt_misc, registered from qemu-user-static's own entry (as
# setup-wine.sh does for i386). The loader and libraries are the target's multiarch packages'
# (libc6:ARCH, libstdc++6:ARCH), under the root / that the test presets name in QEMU_LD_PREFIX.
register_qemu() {
    local name=qemu-$1 binfmt=/proc/sys/fs/binfmt_misc
    [[ -e $binfmt/register ]] || "${sudo_cmd[@]}" mount -t binfmt_misc binfmt_misc "$binfmt"
    if [[ ! -e $binfmt/$name ]]; then
        "${sudo_cmd[@]}" tee "$binfmt/register" <"/usr/lib/binfmt.d/$name.conf" >/dev/null
    fi
}

for architecture in "${architectures[@]}"; do
    case "$architecture" in
        arm64 | armhf) ;;
        *)
            echo "run-arm-tests.sh: unknown architecture $architecture (known: arm64, armhf)" >&2
            exit 2
            ;;
    esac
    preset=$architecture-test
    if [[ $architecture == arm64 ]]; then register_qemu aarch64; else register_qemu arm; fi
    step "$architecture: build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    file -b "build/$preset/cli/lirandol-cli"
    step "$architecture: tests under qemu-user"
    ctest --preset "$preset" -j "$jobs" --output-log "build/$preset/tests.log"
    step "$architecture: tests skipped under qemu-user, and why"
    grep -E "Skipped|SKIPPED" "build/$preset/tests.log" | sort -u || echo "(none)"
done
step "done"
