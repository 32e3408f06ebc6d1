# SPDX-License-Identifier: GPL-3.0-or-later
# What the Debian cross toolchain files share; DEBIAN_TRIPLET is the GNU triplet of the target
# (aarch64-linux-gnu, arm-linux-gnueabihf). The compilers are Debian's crossbuild-essential ones;
# the target's libraries are the multiarch packages of its architecture (libgtest-dev:arm64),
# installed beside the build machine's in /usr/lib/TRIPLET, so the root stays / and CMake's
# library architecture (taken from the compiler) picks those folders. CLI11 and nlohmann-json are
# headers that serve every architecture.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${DEBIAN_PROCESSOR})
set(CMAKE_C_COMPILER ${DEBIAN_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${DEBIAN_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${DEBIAN_TRIPLET})
set(PKG_CONFIG_EXECUTABLE ${DEBIAN_TRIPLET}-pkg-config CACHE FILEPATH "")

# Programs come from the build machine; libraries, headers and CMake packages from the target's
# multiarch folders or the architecture-independent ones.
set(CMAKE_FIND_ROOT_PATH /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# The tests run under qemu-user with the target's dynamic loader and libraries of the multiarch
# packages (libc6:ARCH, libstdc++6:ARCH: /lib/ld-linux-*.so.*, /lib/TRIPLET), which the target's
# packages need anyway, so the root is /. Not the cross toolchain's root (/usr/TRIPLET): its
# loader would load the multiarch libc beside it (the loader looks in /lib/TRIPLET first), and a
# loader and a libc of two builds hang in the first thread a program starts.
find_program(LIRANDOL_QEMU_USER qemu-${QEMU_ARCH}-static qemu-${QEMU_ARCH})
if(LIRANDOL_QEMU_USER AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${LIRANDOL_QEMU_USER};-L;/)
endif()

# The source folder written as "." wherever a path lands in a binary, as in the packages' builds.
string(APPEND CMAKE_C_FLAGS_INIT " -ffile-prefix-map=${CMAKE_SOURCE_DIR}=.")
string(APPEND CMAKE_CXX_FLAGS_INIT " -ffile-prefix-map=${CMAKE_SOURCE_DIR}=.")
