# SPDX-License-Identifier: GPL-3.0-or-later
cmake_minimum_required(VERSION 3.25)
# Installs each component on its own into STAGE and checks that it holds the files EXPECTED
# names ("component=relative/path", separated by commas).
string(REPLACE "," ";" expected "${EXPECTED}")
set(installed "")
foreach(entry IN LISTS expected)
    string(REPLACE "=" ";" parts "${entry}")
    list(GET parts 0 component)
    list(GET parts 1 path)
    if(NOT component IN_LIST installed)
        file(REMOVE_RECURSE "${STAGE}/${component}")
        execute_process(
            COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --component "${component}"
                    --prefix "${STAGE}/${component}"
            RESULT_VARIABLE result OUTPUT_QUIET)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "installing component ${component} failed")
        endif()
        list(APPEND installed "${component}")
    endif()
    if(NOT EXISTS "${STAGE}/${component}/${path}")
        message(FATAL_ERROR "component ${component} does not install ${path}")
    endif()
endforeach()
