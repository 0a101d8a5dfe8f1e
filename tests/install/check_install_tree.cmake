cmake_minimum_required(VERSION 3.25)

# Installs BUILD_DIR into PREFIX afresh and checks what lies there: exactly the files of
# EXPECTED, at the top, the programs executable, the installed companion runnable on its
# own, and the manual page readable by groff without warnings.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${result}):\n${output}")
endif()

file(GLOB_RECURSE found RELATIVE "${PREFIX}" LIST_DIRECTORIES true "${PREFIX}/*")
list(SORT found)
set(wanted ${EXPECTED})
list(SORT wanted)
if(NOT found STREQUAL wanted)
  message(FATAL_ERROR "installed: ${found}\nexpected: ${wanted}")
endif()

foreach(program mod_qelt_cli mod_qelt)
  if(program IN_LIST wanted)
    execute_process(COMMAND test -x "${PREFIX}/${program}" RESULT_VARIABLE not_executable)
    if(NOT not_executable EQUAL 0)
      message(FATAL_ERROR "${program} is not executable")
    endif()
  endif()
endforeach()

execute_process(COMMAND "${PREFIX}/mod_qelt_cli" --version RESULT_VARIABLE result OUTPUT_VARIABLE version)
if(NOT result EQUAL 0 OR NOT version MATCHES "^mod_qelt_cli [0-9]+\\.[0-9]+\\.[0-9]+\n$")
  message(FATAL_ERROR "the installed mod_qelt_cli --version gave ${result}: ${version}")
endif()

find_program(GROFF groff)
if(GROFF)
  execute_process(COMMAND "${GROFF}" -k -man -Tutf8 -ww -z "${PREFIX}/mod_qelt_cli.1"
                  RESULT_VARIABLE result ERROR_VARIABLE warnings)
  if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "groff on the manual page gave ${result}:\n${warnings}")
  endif()
endif()
