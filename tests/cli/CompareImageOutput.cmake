# Runs `lirandol-cli image` and compares its output with the expected 187 lines, byte for byte.
execute_process(COMMAND ${CLI} image OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "lirandol-cli image exited with ${rc}")
endif()
file(READ ${EXPECTED} expected)
if(NOT out STREQUAL expected)
    message(FATAL_ERROR "lirandol-cli image printed something else than the image:\n${out}")
endif()
