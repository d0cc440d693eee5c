# Runs korvex-bench with ARGUMENTS (a space-separated list) and compares its wheel_hash,
# moves, moved and deleted with EXPECTED ("hash moves moved deleted").
separate_arguments(arguments UNIX_COMMAND "${ARGUMENTS}")
execute_process(COMMAND ${TOOL} ${arguments} --workers 2 OUTPUT_VARIABLE out
                ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "korvex-bench ${ARGUMENTS} ended with ${rc}: ${err}")
endif()
set(got "")
foreach(key wheel_hash moves moved deleted)
  string(JSON value GET "${out}" ${key})
  list(APPEND got "${value}")
endforeach()
list(JOIN got " " got)
if(NOT got STREQUAL EXPECTED)
  message(FATAL_ERROR "korvex-bench ${ARGUMENTS}\n  expected ${EXPECTED}\n  got      ${got}")
endif()
