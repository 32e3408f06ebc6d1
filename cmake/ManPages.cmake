# SPDX-License-Identifier: GPL-3.0-or-later
# Manual pages, written at build time from each program's own help by help2man, gzipped as Debian
# keeps them, and installed with the program's package. Where help2man is missing (or the build is
# for another system, whose programs cannot be run here) there are none.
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
    if(CMAKE_CROSSCOMPILING OR NOT HELP2MAN_EXECUTABLE OR NOT GZIP_EXECUTABLE)
        message(STATUS "No manual page for ${target}: help2man or gzip not found, or cross build")
        return()
    endif()
    set(page ${CMAKE_BINARY_DIR}/man/${target}.1)
    # Under the program's own name: help2man takes the page's title from it.
    set(reader ${CMAKE_BINARY_DIR}/man/help/${target})
    file(GENERATE OUTPUT ${reader}
        CONTENT "#!/bin/sh\n\"$<TARGET_FILE:${target}>\" \"$@\" | sed ${lirandol_help_headings}\n"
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
        DEPENDS ${target} ${include} ${reader}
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
