# SPDX-License-Identifier: GPL-3.0-or-later
cmake_minimum_required(VERSION 3.25)
# lirandol's own command line where no window can be shown: a mistake is told in Russian for what
# it is (not as a missing display), with exit status 2; the help that cannot be written to
# standard output (/dev/full) is an error with its reason, also status 2.
set(no_display --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM)
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env ${no_display} ${PROGRAM} --prot ttyUSB0
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 30)
set(expected "lirandol: неизвестный параметр --prot (может быть, --ports?)\nПодробнее: lirandol --help\n")
if(NOT status STREQUAL "2" OR NOT out STREQUAL "" OR NOT err STREQUAL expected)
    message(FATAL_ERROR "--prot: status ${status}\nstdout: ${out}\nstderr: ${err}")
endif()
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env ${no_display} ${PROGRAM} --help
    RESULT_VARIABLE status OUTPUT_FILE /dev/full ERROR_VARIABLE err TIMEOUT 30)
set(expected "lirandol: не удалось записать на стандартный вывод (На устройстве не осталось места)\n")
if(NOT status STREQUAL "2" OR NOT err STREQUAL expected)
    message(FATAL_ERROR "--help >/dev/full: status ${status}\nstderr: ${err}")
endif()
