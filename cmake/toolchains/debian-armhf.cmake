# SPDX-License-Identifier: GPL-3.0-or-later
# Cross build for 32-bit ARM Debian (armhf: ARMv7, hard float) with crossbuild-essential-armhf.
set(DEBIAN_TRIPLET arm-linux-gnueabihf)
set(DEBIAN_PROCESSOR armv7l)
set(QEMU_ARCH arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
