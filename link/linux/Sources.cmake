# SPDX-License-Identifier: GPL-3.0-or-later
# Linux backend (termios, epoll, sysfs, /proc), the sysfs port list and its watch (inotify on
# /dev).
target_sources(lirandol_link PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/DeadlineSleep.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DeviceDirectoryWatch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DeviceGroup.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DevicePath.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FileStart.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LineTermios.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LinuxBackend.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OsErrorCode.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OwnTerminal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PortHolders.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SysfsPortInfo.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SysfsPortList.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ThreadQueue.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TimerSlack.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WakeableWatch.cpp
)
