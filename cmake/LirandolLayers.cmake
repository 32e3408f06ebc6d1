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
            get_filename_component(source_folder ${header} DIRECTORY)
            set_property(TARGET ${target} APPEND PROPERTY LIRANDOL_PUBLISHED ${source_folder})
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

# Which layer lies above which, checked once every target is known:
#
#   lirandol_check_layers(LAYERS <folders>... OUTSIDE <folder>...)
#
# LAYERS names the layers from the bottom up, each by its folder (relative to the source root);
# one entry may name several folders separated by spaces, which lie beside each other. A target
# is in the layer of the folder whose CMakeLists.txt makes it, and it may link only the targets
# of the layers below its own, besides those of its own folder (a folder's program links its
# library). Further, a layer's target publishes headers of its own folder only (or its
# platform's, <folder>/linux, <folder>/win32), compiles sources of its own folder, and has no
# folder of the source tree on its include path: its includes are those of what it links. The
# folders named by OUTSIDE (the tests, the benchmarks) are no layer and may link anything, but no
# layer may link their targets. Any other folder that makes a target and is named by neither is an
# error, so that a new folder is placed in the order before it builds.
function(lirandol_check_layers)
    cmake_parse_arguments(L "" "" "LAYERS;OUTSIDE" ${ARGN})
    set(level 0)
    set(layers "")
    foreach(entry IN LISTS L_LAYERS)
        string(REPLACE " " ";" beside "${entry}")
        foreach(folder IN LISTS beside)
            set(level_of_${folder} ${level})
            list(APPEND layers ${folder})
        endforeach()
        math(EXPR level "${level} + 1")
    endforeach()

    # Every target the build makes, folder by folder.
    set(targets "")
    set(pending ${PROJECT_SOURCE_DIR})
    while(pending)
        list(POP_FRONT pending directory)
        get_property(made DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
        get_property(below DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
        list(APPEND targets ${made})
        list(APPEND pending ${below})
    endwhile()

    set(errors "")
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "UTILITY")
            continue()  # a custom step, which links nothing
        endif()
        _lirandol_layer_of(${target} layer)
        if(layer STREQUAL "-" OR layer STREQUAL "+")
            continue()  # outside the layers, or a package's built here
        endif()
        if(layer STREQUAL "")
            get_target_property(where ${target} SOURCE_DIR)
            file(RELATIVE_PATH where ${PROJECT_SOURCE_DIR} ${where})
            list(APPEND errors "${target}: its folder ${where}/ is in no layer")
            continue()
        endif()
        set(own ${level_of_${layer}})

        set(linked "")
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(private ${target} LINK_LIBRARIES)
            if(private)
                list(APPEND linked ${private})
            endif()
        endif()
        get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
        if(interface)
            list(APPEND linked ${interface})
        endif()
        list(TRANSFORM linked REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1")
        list(REMOVE_DUPLICATES linked)
        foreach(item IN LISTS linked)
            if(NOT TARGET "${item}")
                continue()  # a system library or a file
            endif()
            get_target_property(imported ${item} IMPORTED)
            if(imported)
                continue()  # a package's (Qt, CLI11, Threads)
            endif()
            get_target_property(aliased ${item} ALIASED_TARGET)
            if(aliased)
                set(item ${aliased})
            endif()
            _lirandol_layer_of(${item} their)
            if(their STREQUAL "+")
                continue()  # a package's built here (GoogleTest from its sources)
            elseif(their STREQUAL "-" OR their STREQUAL "")
                list(APPEND errors "${target} (${layer}/) links ${item}, which is in no layer")
            elseif(NOT their STREQUAL layer AND NOT level_of_${their} LESS own)
                list(APPEND errors
                    "${target} (${layer}/) links ${item} (${their}/), which is not below it")
            endif()
        endforeach()

        get_target_property(published ${target} LIRANDOL_PUBLISHED)
        if(published)
            list(REMOVE_DUPLICATES published)
            foreach(folder IN LISTS published)
                if(NOT folder MATCHES "^${layer}(/linux|/win32)?$")
                    list(APPEND errors
                        "${target} (${layer}/) publishes the headers of ${folder}/, not its own")
                endif()
            endforeach()
        endif()

        get_target_property(sources ${target} SOURCES)
        get_target_property(source_dir ${target} SOURCE_DIR)
        if(sources)
            foreach(source IN LISTS sources)
                if(source MATCHES "\\$<")
                    continue()
                endif()
                get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
                cmake_path(IS_PREFIX PROJECT_BINARY_DIR ${path} generated)
                cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${path} ours)
                if(generated OR NOT ours)
                    continue()
                endif()
                get_filename_component(folder ${path} DIRECTORY)
                _lirandol_layer_of_folder(${folder} home "${layers}")
                if(NOT home STREQUAL layer)
                    file(RELATIVE_PATH source ${PROJECT_SOURCE_DIR} ${path})
                    list(APPEND errors
                        "${target} (${layer}/) compiles ${source}, which is not its folder's")
                endif()
            endforeach()
        endif()

        set(include_dirs "")
        foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES)
            if(type STREQUAL "INTERFACE_LIBRARY" AND property STREQUAL "INCLUDE_DIRECTORIES")
                continue()
            endif()
            get_target_property(dirs ${target} ${property})
            if(dirs)
                list(APPEND include_dirs ${dirs})
            endif()
        endforeach()
        foreach(dir IN LISTS include_dirs)
            if(dir MATCHES "\\$<")
                continue()
            endif()
            cmake_path(IS_PREFIX PROJECT_BINARY_DIR ${dir} generated)
            cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${dir} ours)
            if(ours AND NOT generated)
                list(APPEND errors
                    "${target} (${layer}/) has ${dir} on its include path: headers come only from what it links")
            endif()
        endforeach()
    endforeach()

    if(errors)
        list(JOIN errors "\n  " text)
        message(FATAL_ERROR "The layers go one way (cmake/LirandolLayers.cmake):\n  ${text}")
    endif()
endfunction()

# The layer of `target`: the layer folder its CMakeLists.txt is in, "-" for one outside the
# layers, "+" for one made outside the source tree (a package built from its sources), empty for
# a folder named nowhere. Reads L_OUTSIDE and the level_of_ variables of the caller.
macro(_lirandol_layer_of target out)
    get_target_property(_where ${target} SOURCE_DIR)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${_where} _ours)
    file(RELATIVE_PATH _where ${PROJECT_SOURCE_DIR} ${_where})
    set(${out} "")
    if(NOT _ours)
        set(${out} "+")
    elseif(DEFINED level_of_${_where})
        set(${out} ${_where})
    else()
        foreach(_outside IN LISTS L_OUTSIDE)
            if(_where STREQUAL _outside OR _where MATCHES "^${_outside}/")
                set(${out} "-")
            endif()
        endforeach()
    endif()
endmacro()

# The layer whose folder is the deepest one holding `folder` (an absolute path).
function(_lirandol_layer_of_folder folder out layers)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${folder})
    set(best "")
    foreach(layer IN LISTS layers)
        string(LENGTH "${layer}" length)
        string(LENGTH "${best}" best_length)
        if((relative STREQUAL layer OR relative MATCHES "^${layer}/") AND length GREATER best_length)
            set(best ${layer})
        endif()
    endforeach()
    set(${out} "${best}" PARENT_SCOPE)
endfunction()
