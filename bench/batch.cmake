# The whole batch over 99 plants against reading and safely replacing the same files.
add_executable(bench_batch bench_batch.cpp)
target_link_libraries(bench_batch PRIVATE qelt_cli qelt_test_support benchmark::benchmark qelt_warnings)
