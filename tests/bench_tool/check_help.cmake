# korvex-bench --help, alone or after other options, prints the usage on stdout and ends
# with 0 without running anything.
foreach(arguments "--help" "--v;15;--help")
  execute_process(COMMAND ${TOOL} ${arguments} OUTPUT_VARIABLE out ERROR_VARIABLE err
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "korvex-bench ${arguments} ended with ${rc}: ${err}")
  endif()
  if(NOT out MATCHES "^uso: korvex-bench --v V --k K --t T --m M")
    message(FATAL_ERROR "korvex-bench ${arguments} printed no usage: '${out}'")
  endif()
  if(NOT err STREQUAL "")
    message(FATAL_ERROR "korvex-bench ${arguments} wrote to stderr: '${err}'")
  endif()
endforeach()
