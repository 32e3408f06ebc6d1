# SPDX-License-Identifier: GPL-3.0-or-later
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

# The oldest Windows the programs run on is XP SP3: its version for the headers, so that a call a
# later Windows added fails to compile (such a call is loaded at run time, with a fallback), and
# for the executables' headers, which older loaders check.
set(_windows_version 0x0501)
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=${_windows_version} -DWINVER=${_windows_version}")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=${_windows_version} -DWINVER=${_windows_version}")
set(CMAKE_RC_FLAGS_INIT "-D_WIN32_WINNT=${_windows_version} -DWINVER=${_windows_version}")
# XP's version as the subsystem and OS version: 5.1 for 32-bit, 5.2 for 64-bit (XP x64).
if(MINGW_ARCH STREQUAL "i686")
    set(_pe_version_major 5)
    set(_pe_version_minor 1)
else()
    set(_pe_version_major 5)
    set(_pe_version_minor 2)
endif()

# winpthreads built for XP (scripts/build-winpthreads-xp.sh): Debian's prebuilt one imports
# GetTickCount64, which XP lacks. It matches the installed mingw-w64 headers' source version,
# and comes ahead of the prebuilt one on the link line; without it the build stops here rather
# than link the prebuilt one.
set(LIRANDOL_WINPTHREADS_XP_DIR "" CACHE PATH
    "winpthreads built for Windows XP; empty: where scripts/build-winpthreads-xp.sh puts it")
set(_winpthreads_dir ${LIRANDOL_WINPTHREADS_XP_DIR})
if(NOT _winpthreads_dir)
    execute_process(
        COMMAND dpkg-query -W -f=\${source:Version} mingw-w64-common
        OUTPUT_VARIABLE _mingw_version ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(DEFINED ENV{LIRANDOL_WINPTHREADS_ROOT})
        set(_winpthreads_root $ENV{LIRANDOL_WINPTHREADS_ROOT})
    else()
        set(_winpthreads_root $ENV{HOME}/.cache/lirandol-winpthreads-xp)
    endif()
    set(_winpthreads_dir ${_winpthreads_root}/${_mingw_version}/${MINGW_ARCH})
endif()
if(NOT EXISTS ${_winpthreads_dir}/libwinpthread.a OR NOT EXISTS ${_winpthreads_dir}/libpthread.a)
    message(FATAL_ERROR "winpthreads for Windows XP is missing from ${_winpthreads_dir}: "
        "run scripts/build-winpthreads-xp.sh (or set LIRANDOL_WINPTHREADS_XP_DIR)")
endif()

# No DLLs beyond Windows' own: the C and C++ runtimes and winpthreads go into each executable.
# No link time in the PE header (the linker writes SOURCE_DATE_EPOCH there where it is set, as the
# packaging scripts set it, and else nothing), and the source folder written as "." wherever a path
# lands in a binary, so that the same commit built anywhere at any time gives the same executables.
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-static -static-libgcc -static-libstdc++ -L${_winpthreads_dir} -Wl,--no-insert-timestamp \
-Wl,--major-subsystem-version,${_pe_version_major},--minor-subsystem-version,${_pe_version_minor} \
-Wl,--major-os-version,${_pe_version_major},--minor-os-version,${_pe_version_minor}")
string(APPEND CMAKE_C_FLAGS_INIT " -ffile-prefix-map=${CMAKE_SOURCE_DIR}=.")
string(APPEND CMAKE_CXX_FLAGS_INIT " -ffile-prefix-map=${CMAKE_SOURCE_DIR}=.")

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
