# One plant's update of a 249-record file against reading it and safely replacing it.
add_executable(bench_update bench_update.cpp)
target_link_libraries(bench_update PRIVATE qelt_paramfile qelt_test_support benchmark::benchmark qelt_warnings)
