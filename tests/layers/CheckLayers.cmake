# SPDX-License-Identifier: GPL-3.0-or-later
# Configures the fixture tree with CASE and checks the outcome: "sound" configures, every other
# case fails with EXPECTED in the layer check's message.
#   cmake -DCASE=... -DEXPECTED=... -DFIXTURE=... -DLAYERS_CMAKE=... -DWORK=... -P CheckLayers.cmake
file(REMOVE_RECURSE ${WORK})
execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${FIXTURE} -B ${WORK} -DCASE=${CASE} -DLAYERS_CMAKE=${LAYERS_CMAKE}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(CASE STREQUAL "sound")
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "the sound tree did not configure:\n${err}")
    endif()
    return()
endif()
if(result EQUAL 0)
    message(FATAL_ERROR "${CASE}: configured, the layer check let it through")
endif()
string(REGEX REPLACE "[ \n]+" " " flat "${err}")
if(NOT flat MATCHES "The layers go one way" OR NOT flat MATCHES "${EXPECTED}")
    message(FATAL_ERROR "${CASE}: failed, but not with \"${EXPECTED}\":\n${err}")
endif()
