# The batch with a round trip for each system call, as on a file server, with the POSIX
# and the Win32 side's calls, against the floor's calls at the same delay.
add_executable(bench_share bench_share.cpp)
target_include_directories(bench_share PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(bench_share PRIVATE qelt_paramfile qelt_test_support qelt_warnings)
