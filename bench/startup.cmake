# Start-up of the window tool, from launch to the window shown with its plants listed,
# against minimal Qt Widgets windows. All are launched as child processes.
if(QELT_BUILD_GUI)
  # The tool's own start-up code, ending its event loop once the window is painted.
  # The probe that ends each of them once its window is painted.
  add_library(qelt_startup_probe STATIC startup_probe.cpp startup_probe.h)
  target_link_libraries(qelt_startup_probe PUBLIC Qt6::Widgets PRIVATE qelt_warnings)

  add_executable(bench_startup_window startup_window_main.cpp)
  target_link_libraries(bench_startup_window PRIVATE qelt_window qelt_startup_probe qelt_warnings)

  # The yardsticks, of the same size and ended the same way: the classic minimal Qt
  # Widgets program (one widget with one line of text), and an empty window.
  add_executable(bench_startup_minimal startup_minimal_main.cpp)
  target_link_libraries(bench_startup_minimal PRIVATE qelt_startup_probe Qt6::Widgets qelt_warnings)
  add_executable(bench_startup_empty startup_minimal_main.cpp)
  target_compile_definitions(bench_startup_empty PRIVATE QELT_EMPTY_WINDOW)
  target_link_libraries(bench_startup_empty PRIVATE qelt_startup_probe Qt6::Widgets qelt_warnings)

  add_executable(bench_startup bench_startup.cpp)
  target_link_libraries(bench_startup PRIVATE qelt_platform qelt_test_support benchmark::benchmark qelt_warnings)
  target_compile_definitions(bench_startup PRIVATE
    QELT_STARTUP_WINDOW="$<TARGET_FILE:bench_startup_window>"
    QELT_STARTUP_MINIMAL="$<TARGET_FILE:bench_startup_minimal>"
    QELT_STARTUP_EMPTY="$<TARGET_FILE:bench_startup_empty>")
  add_dependencies(bench_startup bench_startup_window bench_startup_minimal bench_startup_empty)
endif()
