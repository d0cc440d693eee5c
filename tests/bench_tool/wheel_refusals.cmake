# Runs korvex-bench --wheel on what is no wheel file: each run must end within its time-out
# with code 2 and one short message naming the refusal.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
# 2 MB of NUL bytes: a single "word" as long as the file.
set(nul_file ${WORK}/nul.txt)
execute_process(COMMAND head -c 2097152 /dev/zero OUTPUT_FILE ${nul_file})

set(cases
    "/dev/zero|não é um arquivo comum"
    "${nul_file}|O arquivo não tem nenhum jogo."
    "${WORK}|(erro 21)")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 wheel)
  list(GET parts 1 expected)
  execute_process(COMMAND ${TOOL} --v 15 --k 6 --t 4 --m 5 --mode Continue --wheel ${wheel}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 10)
  string(LENGTH "${err}" err_size)
  if(NOT rc EQUAL 2)
    message(FATAL_ERROR "--wheel ${wheel}: ended with '${rc}', not 2")
  endif()
  string(FIND "${err}" "${expected}" at)
  if(at EQUAL -1 OR err_size GREATER 1000)
    string(SUBSTRING "${err}" 0 300 head)
    message(FATAL_ERROR "--wheel ${wheel}: ${err_size} bytes of message: ${head}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
