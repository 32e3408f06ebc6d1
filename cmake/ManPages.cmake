# SPDX-License-Identifier: GPL-3.0-or-later
# Manual pages, written at build time from each program's own help by help2man, gzipped as Debian
# keeps them, and installed with the program's package. Where help2man is missing there are none.
# A cross build cannot run the programs it makes: its pages come from the same programs built for
# the build machine, in the folder LIRANDOL_NATIVE_PROGRAM_DIR (debian/rules builds them there
# first); without it a cross build has no pages.
set(LIRANDOL_NATIVE_PROGRAM_DIR "" CACHE PATH
    "A cross build's manual pages: the folder of the same programs built for this machine")
find_program(HELP2MAN_EXECUTABLE help2man)
find_program(GZIP_EXECUTABLE gzip)
include(GNUInstallDirs)

# help2man knows the headings of a help by their English names only (its Russian ones need a
# Russian locale, which a build machine need not have), so it reads each program's help through a
# script that names four of them in English: the usage line, which becomes the page's SYNOPSIS;
# the options, OPTIONS; the examples, EXAMPLES; and the exit statuses, a section EXIT STATUS. The
# page thus says what the help says, from the same lines.
set(lirandol_help_headings
    [=[-e 's/^Использование:/Usage:/' -e 's/^Параметры:$/Options:/']=]
    [=[-e 's/^Примеры:$/Examples:/' -e 's/^Коды завершения:$/*EXIT STATUS*/']=])
list(JOIN lirandol_help_headings " " lirandol_help_headings)

# lirandol_man_page(TARGET COMPONENT INCLUDE [help2man options...])
function(lirandol_man_page target component include)
    set(program $<TARGET_FILE:${target}>)
    set(program_depends ${target})
    if(CMAKE_CROSSCOMPILING)
        set(program ${LIRANDOL_NATIVE_PROGRAM_DIR}/${target})
        set(program_depends ${program})
    endif()
    if(NOT HELP2MAN_EXECUTABLE OR NOT GZIP_EXECUTABLE
       OR (CMAKE_CROSSCOMPILING AND NOT (LIRANDOL_NATIVE_PROGRAM_DIR AND EXISTS ${program})))
        message(STATUS "No manual page for ${target}: help2man or gzip not found, or a cross "
                       "build without LIRANDOL_NATIVE_PROGRAM_DIR/${target}")
        return()
    endif()
    set(page ${CMAKE_BINARY_DIR}/man/${target}.1)
    # Under the program's own name: help2man takes the page's title from it.
    set(reader ${CMAKE_BINARY_DIR}/man/help/${target})
    file(GENERATE OUTPUT ${reader}
        CONTENT "#!/bin/sh\n\"${program}\" \"$@\" | sed ${lirandol_help_headings}\n"
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
            WORLD_READ WORLD_EXECUTE)
    # help2man reads the Russian help as UTF-8 only in a UTF-8 locale; the Qt program answers
    # --help before it looks for a display.
    add_custom_command(OUTPUT ${page}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
        COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8
                ${HELP2MAN_EXECUTABLE} --locale=C.UTF-8 --no-info --include=${include} ${ARGN}
                --output=${page} ${reader}
        COMMAND ${GZIP_EXECUTABLE} -9nf ${page}
        DEPENDS ${program_depends} ${include} ${reader}
        COMMENT "Manual page ${target}(1)"
        VERBATIM)
    add_custom_target(${target}-man ALL DEPENDS ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()

lirandol_man_page(lirandol-cli lirandol-cli ${PROJECT_SOURCE_DIR}/docs/man/lirandol-cli.h2m
    --help-option=--help-all)
if(TARGET lirandol)
    lirandol_man_page(lirandol lirandol ${PROJECT_SOURCE_DIR}/docs/man/lirandol.h2m)
endif()
