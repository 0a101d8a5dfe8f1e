# Labels for tests, so that `ctest -L LABEL` runs a part (README, "Tests"). Every test of
# the tree gets its labels through this one function:
#
#   qelt_test_labels(TESTS name... LABELS label...)     tests made with add_test
#   qelt_test_labels(DISCOVERED target LABELS label...) the cases gtest_discover_tests
#                                                       finds in `target`
#
# Discovered cases are labelled by a script of our own that CTest reads after them:
# handed to gtest_discover_tests itself, a list of labels reaches the cases as its first
# entry only.
function(qelt_test_labels)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "DISCOVERED" "TESTS;LABELS")
  if(NOT arg_LABELS OR (NOT arg_TESTS AND NOT arg_DISCOVERED) OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "qelt_test_labels(TESTS name... | DISCOVERED target, LABELS label...)")
  endif()
  set(labels ${arg_LABELS})
  if(arg_TESTS)
    set_tests_properties(${arg_TESTS} PROPERTIES LABELS "${labels}")
  endif()
  if(arg_DISCOVERED)
    set(target ${arg_DISCOVERED})
    set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake")
    file(WRITE "${script}"
         "if(${target}_TESTS)\n"
         "  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${labels}\")\n"
         "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
  endif()
endfunction()
