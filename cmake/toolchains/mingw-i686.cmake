# SPDX-License-Identifier: GPL-3.0-or-later
# Cross build for i686 Windows with mingw-w64.
set(MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
