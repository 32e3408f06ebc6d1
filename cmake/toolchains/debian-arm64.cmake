# SPDX-License-Identifier: GPL-3.0-or-later
# Cross build for 64-bit ARM Debian (arm64) with crossbuild-essential-arm64.
set(DEBIAN_TRIPLET aarch64-linux-gnu)
set(DEBIAN_PROCESSOR aarch64)
set(QEMU_ARCH aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
