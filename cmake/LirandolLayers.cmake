# SPDX-License-Identifier: GPL-3.0-or-later
# The one-way layers, enforced by the include path. Headers are included by their path from the
# source root ("link/TBComPort.h"), but the source root itself is on no target's include path.
# Instead each target publishes its own headers: links to them, under the same names, in a folder
# of the build tree that only the target and the targets linking it have on their include path.
# So a layer reaches the headers of what it links (the layers below it) and nothing else: an
# include of a layer above or beside it does not build ("No such file"), and neither does an
# include of a platform's folder in the other platform's build.
#
#   lirandol_publish_headers(<target> <folder or header>...)
#
# A folder (relative to the source root) publishes the .h files directly in it, not those of its
# subfolders, which belong to targets of their own (ui/ and ui/qt/); a .h file publishes itself.
# The links are made again at each configure run, so a header added or removed is seen then.
function(lirandol_publish_headers target)
    set(root ${PROJECT_BINARY_DIR}/headers/${target})
    file(REMOVE_RECURSE ${root})
    foreach(item IN LISTS ARGN)
        if(item MATCHES "\\.h$")
            set(headers ${item})
        else()
            file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
                ${PROJECT_SOURCE_DIR}/${item}/*.h)
            if(NOT headers)
                message(FATAL_ERROR "lirandol_publish_headers(${target}): no headers in ${item}/")
            endif()
        endif()
        foreach(header IN LISTS headers)
            if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${header})
                message(FATAL_ERROR "lirandol_publish_headers(${target}): no ${header}")
            endif()
            get_filename_component(folder ${root}/${header} DIRECTORY)
            file(MAKE_DIRECTORY ${folder})
            file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${header} ${root}/${header} SYMBOLIC)
        endforeach()
    endforeach()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE ${root})
    else()
        target_include_directories(${target} PUBLIC ${root})
    endif()
endfunction()
