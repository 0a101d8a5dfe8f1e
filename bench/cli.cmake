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
