# SPDX-License-Identifier: GPL-3.0-or-later
cmake_minimum_required(VERSION 3.25)
# The newest release the AppStream data names (its first <release>) and the changelog's top entry
# are the project's VERSION: a version raised in one place alone would show the software centre
# or the package an older release.
file(READ "${METAINFO}" metainfo)
if(NOT metainfo MATCHES "<release version=\"([^\"]+)\"")
    message(FATAL_ERROR "${METAINFO} names no release")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
    message(FATAL_ERROR "${METAINFO}: newest release ${CMAKE_MATCH_1}, the project is ${VERSION}")
endif()
file(STRINGS "${CHANGELOG}" top LIMIT_COUNT 1)
if(NOT top MATCHES "^lirandol \\(([^)]+)\\)")
    message(FATAL_ERROR "${CHANGELOG}: no version in its first line")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
    message(FATAL_ERROR "${CHANGELOG}: newest entry ${CMAKE_MATCH_1}, the project is ${VERSION}")
endif()
