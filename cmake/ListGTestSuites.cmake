# Writes one add_test() per suite of a GoogleTest executable (see GTestSuites.cmake).
# Input: EXECUTABLE, OUTPUT, LABELS (a list), PREFIX (of the test names), TIMEOUT.
execute_process(
  COMMAND ${EXECUTABLE} --gtest_list_tests
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE status
  TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${EXECUTABLE} --gtest_list_tests failed (${status}):\n${listing}")
endif()

# Suite lines start in the first column and end with a dot (maybe followed by a type comment);
# test lines are indented.
string(REGEX MATCHALL "\n[A-Za-z_][A-Za-z0-9_/]*\\." suites "\n${listing}")
set(content "")
foreach(match IN LISTS suites)
  string(REGEX REPLACE "^\n(.*)\\.$" "\\1" suite "${match}")
  string(APPEND content
         "add_test([=[${PREFIX}${suite}]=] [=[${EXECUTABLE}]=] [=[--gtest_filter=${suite}.*]=] --gtest_color=no)\n"
         "set_tests_properties([=[${PREFIX}${suite}]=] PROPERTIES LABELS [=[${LABELS}]=] TIMEOUT ${TIMEOUT})\n")
endforeach()
if(content STREQUAL "")
  message(FATAL_ERROR "${EXECUTABLE} lists no test suites:\n${listing}")
endif()
file(WRITE ${OUTPUT} "${content}")
