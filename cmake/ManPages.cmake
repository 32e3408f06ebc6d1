# SPDX-License-Identifier: GPL-3.0-or-later
# Manual pages, written at build time from each program's own help by help2man, gzipped as Debian
# keeps them, and installed with the program's package. Where help2man is missing (or the build is
# for another system, whose programs cannot be run here) there are none.
find_program(HELP2MAN_EXECUTABLE help2man)
find_program(GZIP_EXECUTABLE gzip)
include(GNUInstallDirs)

# lirandol_man_page(TARGET COMPONENT INCLUDE [help2man options...])
function(lirandol_man_page target component include)
    if(CMAKE_CROSSCOMPILING OR NOT HELP2MAN_EXECUTABLE OR NOT GZIP_EXECUTABLE)
        message(STATUS "No manual page for ${target}: help2man or gzip not found, or cross build")
        return()
    endif()
    set(page ${CMAKE_BINARY_DIR}/man/${target}.1)
    # help2man reads the Russian help as UTF-8 only in a UTF-8 locale; the Qt program answers
    # --help before it looks for a display.
    add_custom_command(OUTPUT ${page}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
        COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8
                ${HELP2MAN_EXECUTABLE} --locale=C.UTF-8 --no-info --include=${include} ${ARGN}
                --output=${page} $<TARGET_FILE:${target}>
        COMMAND ${GZIP_EXECUTABLE} -9nf ${page}
        DEPENDS ${target} ${include}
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
