# Steps shared by the tests' CMake scripts (run with `cmake -P`). SCRIPT names the script
# in every failure.

# Stops unless each of the variables named is set.
function(require_variables)
  foreach(name ${ARGN})
    if(NOT DEFINED ${name})
      message(FATAL_ERROR "${SCRIPT}: ${name} is not set")
    endif()
  endforeach()
endfunction()

# Runs the command in ARGN; stops, naming `what` and showing its output, when it fails.
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${SCRIPT}: ${what} failed (${status}):\n${output}")
  endif()
endfunction()
