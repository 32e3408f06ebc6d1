# SPDX-License-Identifier: GPL-3.0-or-later
# Warnings every target of ours is built with.
function(lirandol_warnings target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4)
        if(LIRANDOL_WARNINGS_AS_ERRORS)
            target_compile_options(${target} PRIVATE /WX)
        endif()
    else()
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
            -Wsign-conversion -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual)
        if(LIRANDOL_WARNINGS_AS_ERRORS)
            target_compile_options(${target} PRIVATE -Werror)
        endif()
    endif()
endfunction()
