# SPDX-License-Identifier: GPL-3.0-or-later
# GoogleTest for the tests: the system's package on a native build. A cross build for Windows
# builds Debian's googletest sources (package googletest, /usr/src/googletest) with the cross
# compiler instead, as the build machine's libraries cannot link into a Windows program.
if(CMAKE_CROSSCOMPILING AND WIN32)
    set(LIRANDOL_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(${LIRANDOL_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
    # Listing a cross-built test program's tests runs it under the emulator (wine), which may not
    # be set up where the programs are built: ctest lists them when it runs them.
    set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
else()
    find_package(GTest REQUIRED)
endif()
