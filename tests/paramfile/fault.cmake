# Failures injected behind the file layer, over the real file system and the in-memory one.
add_executable(paramfile_fault_tests fault_injection_test.cpp)
target_include_directories(paramfile_fault_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(paramfile_fault_tests PRIVATE qelt_paramfile GTest::gtest_main qelt_warnings)
qelt_discover_tests(paramfile_fault_tests)
