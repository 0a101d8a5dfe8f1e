# The command-line companion as a whole process over 99 plants, changed and up to date,
# against floors that are processes of their own.
# The floors call the system directly; linked without the shared C++ library, their
# start-up is that of a bare C program whatever the companion's is.
add_executable(bench_cli_floor cli_floor_main.cpp)
target_link_libraries(bench_cli_floor PRIVATE qelt_warnings)
target_link_options(bench_cli_floor PRIVATE -static-libstdc++ -static-libgcc)

add_executable(bench_cli bench_cli.cpp)
target_link_libraries(bench_cli PRIVATE qelt_test_support qelt_warnings)
target_compile_definitions(bench_cli PRIVATE
  QELT_BENCH_CLI="$<TARGET_FILE:mod_qelt_cli>"
  QELT_BENCH_FLOOR="$<TARGET_FILE:bench_cli_floor>")
add_dependencies(bench_cli mod_qelt_cli bench_cli_floor)

# The update's system calls a plant, held to what docs/safety.md lists: counted by strace
# over the companion's batch, where strace is there to count them.
find_program(QELT_STRACE strace)
if(QELT_BUILD_TESTS AND QELT_STRACE AND NOT QELT_SANITIZE)
  add_test(NAME SystemCalls.AChangedPlantTakesAtMost19AndAnUpToDateOne7
           COMMAND ${CMAKE_COMMAND} -E env "QELT_SYSCALL_LIMITS=19 7"
                   sh ${CMAKE_CURRENT_SOURCE_DIR}/syscalls.sh ${PROJECT_BINARY_DIR})
  set_tests_properties(SystemCalls.AChangedPlantTakesAtMost19AndAnUpToDateOne7 PROPERTIES
                       REQUIRED_FILES "$<TARGET_FILE:bench_cli>")
  qelt_test_labels(TESTS SystemCalls.AChangedPlantTakesAtMost19AndAnUpToDateOne7 LABELS app disk)
endif()
