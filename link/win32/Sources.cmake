# Win32 backend and the registry port list.
target_sources(lirandol_link PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Win32Backend.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RegistryPortList.cpp
)
