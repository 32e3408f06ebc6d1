# SPDX-License-Identifier: GPL-3.0-or-later
cmake_minimum_required(VERSION 3.25)
# lirandol started where no window can be shown: no display named at all, and a display named that
# is not there. Each time one line on standard error that says so, nothing on standard output,
# exit status 1 (not Qt's abort).
set(expected "lirandol: нет дисплея для окна программы (не задан или недоступен DISPLAY); без окна работает lirandol-cli\n")
foreach(display IN ITEMS "--unset=DISPLAY" "DISPLAY=:65123")
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM ${display}
                ${PROGRAM}
        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 30)
    if(NOT status STREQUAL "1" OR NOT out STREQUAL "" OR NOT err STREQUAL expected)
        message(FATAL_ERROR "${display}: status ${status}\nstdout: ${out}\nstderr: ${err}")
    endif()
endforeach()
