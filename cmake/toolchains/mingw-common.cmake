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
# No link time in the PE header (the linker writes SOURCE_DATE_EPOCH there where it is set, as the
# packaging scripts set it, and else nothing), and the source folder written as "." wherever a path
# lands in a binary, so that the same commit built anywhere at any time gives the same executables.
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")
set(CMAKE_C_FLAGS_INIT "-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.")
set(CMAKE_CXX_FLAGS_INIT "-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.")

# CLI11 and nlohmann-json are header-only and need nothing but the C++ standard library, so the
# build machine's packages serve the cross build too, found like any package through their CMake
# config files. Those files name their headers relative to their own place, and the build
# machine's /usr/include cannot go on a Windows build's include path (its C headers would shadow
# mingw-w64's), so the build tree gets a root that holds links to these packages' config files and
# headers alone, searched beside the mingw-w64 root.
get_property(_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT _in_try_compile)
    set(_host_root ${CMAKE_BINARY_DIR}/host-header-packages)
    foreach(_package_headers CLI11:CLI nlohmann_json:nlohmann)
        string(REPLACE ":" ";" _package_headers ${_package_headers})
        list(GET _package_headers 0 _package)
        list(GET _package_headers 1 _headers)
        if(EXISTS /usr/share/cmake/${_package} AND EXISTS /usr/include/${_headers}
            AND NOT EXISTS ${_host_root}/usr/include/${_headers})
            file(MAKE_DIRECTORY ${_host_root}/usr/include ${_host_root}/usr/share/cmake/${_package})
            file(CREATE_LINK /usr/include/${_headers} ${_host_root}/usr/include/${_headers} SYMBOLIC)
            file(GLOB _files /usr/share/cmake/${_package}/*.cmake)
            foreach(_file IN LISTS _files)
                get_filename_component(_name ${_file} NAME)
                file(CREATE_LINK ${_file} ${_host_root}/usr/share/cmake/${_package}/${_name} SYMBOLIC)
            endforeach()
        endif()
    endforeach()
    list(APPEND CMAKE_FIND_ROOT_PATH ${_host_root})
endif()
