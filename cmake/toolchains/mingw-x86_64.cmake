# SPDX-License-Identifier: GPL-3.0-or-later
# Cross build for x86_64 Windows with mingw-w64.
set(MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
