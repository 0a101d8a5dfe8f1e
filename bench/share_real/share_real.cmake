# The batch on a real SMB share behind a delayed link (bench/share_real/share_bench.py runs
# it): the floor it is measured against, a program of its own that calls the system only.
add_executable(bench_share_floor share_real/share_floor.cpp)
target_link_libraries(bench_share_floor PRIVATE qelt_warnings)
target_link_options(bench_share_floor PRIVATE -static-libstdc++ -static-libgcc)
