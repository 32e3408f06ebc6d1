# SPDX-License-Identifier: GPL-3.0-or-later
# Win32 backend, the registry port list and its watch.
target_sources(lirandol_link PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/DeadlineSleep.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Win32Backend.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Win32Errors.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OsErrorCode.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RegistryPortList.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SetupApiPortInfo.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RegistryPortWatch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ThreadQueue.cpp
)
# winmm: the 1 ms timer period while a port is open. setupapi, cfgmgr32: the device manager's
# description of each port.
target_link_libraries(lirandol_link PUBLIC winmm setupapi cfgmgr32)
# The wide-character API throughout; no min/max macros in the way of the standard library. The
# Windows version the headers offer (XP) is the toolchain's, for every Windows source alike.
target_compile_definitions(lirandol_link PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
