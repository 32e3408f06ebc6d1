# POSIX backend and the Linux port list.
target_sources(lirandol_link PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/DevicePath.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PosixBackend.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PosixPortList.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ThreadQueue.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TimerSlack.cpp
)
