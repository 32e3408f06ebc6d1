# What both mingw-w64 toolchain files share; MINGW_ARCH is i686 or x86_64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${MINGW_ARCH})

# The posix-threads variant of Debian's mingw-w64: std::thread and std::mutex need it.
set(CMAKE_C_COMPILER ${MINGW_ARCH}-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_ARCH}-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_ARCH}-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_ARCH}-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No DLLs beyond Windows' own: the C and C++ runtimes and winpthreads go into each executable.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# CLI11 and nlohmann-json are header-only and need nothing but the C++ standard library, so the
# build machine's copies serve the cross build. They cannot be put on the include path as
# /usr/include (that would pull in the build machine's C headers), so the build tree gets a folder
# holding just links to them.
get_property(_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT _in_try_compile)
    set(_host_headers ${CMAKE_BINARY_DIR}/host-headers)
    if(NOT CLI11_INCLUDE_DIR AND EXISTS /usr/include/CLI/CLI.hpp)
        file(MAKE_DIRECTORY ${_host_headers})
        file(CREATE_LINK /usr/include/CLI ${_host_headers}/CLI SYMBOLIC)
        set(CLI11_INCLUDE_DIR ${_host_headers} CACHE PATH "CLI11 headers, from the build machine")
    endif()
    if(NOT NLOHMANN_JSON_INCLUDE_DIR AND EXISTS /usr/include/nlohmann/json.hpp)
        file(MAKE_DIRECTORY ${_host_headers})
        file(CREATE_LINK /usr/include/nlohmann ${_host_headers}/nlohmann SYMBOLIC)
        set(NLOHMANN_JSON_INCLUDE_DIR ${_host_headers}
            CACHE PATH "nlohmann-json headers, from the build machine")
    endif()
endif()
