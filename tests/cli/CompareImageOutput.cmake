# SPDX-License-Identifier: GPL-3.0-or-later
# Runs `lirandol-cli image` and compares its output with the expected 187 lines, byte for byte.
# EMULATOR runs a cross-built program (wine); a Windows program ends its lines with CR LF.
execute_process(COMMAND ${EMULATOR} ${CLI} image OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(CLI MATCHES "[.]exe$")
    string(REPLACE "\r\n" "\n" out "${out}")
endif()
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "lirandol-cli image exited with ${rc}")
endif()
file(READ ${EXPECTED} expected)
if(NOT out STREQUAL expected)
    message(FATAL_ERROR "lirandol-cli image printed something else than the image:\n${out}")
endif()
