# One ctest entry per GoogleTest suite of a test executable.
#
# A process per test case spent more time starting than testing (above all under the sanitizers);
# one process per suite keeps the names of failing cases and their output in ctest's log, and lets
# ctest run suites in parallel. The suites are listed after each build of the executable.
#
#   wordloom_add_gtest_suites(TARGET LABELS label... [PREFIX name-prefix] [TIMEOUT seconds])

set(WORDLOOM_LIST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ListGTestSuites.cmake)

function(wordloom_add_gtest_suites target)
  cmake_parse_arguments(ARG "" "TIMEOUT;PREFIX" "LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(listing ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  add_custom_command(
    TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DEXECUTABLE=$<TARGET_FILE:${target}> -DOUTPUT=${listing} "-DLABELS=${ARG_LABELS}" "-DPREFIX=${ARG_PREFIX}"
            -DTIMEOUT=${ARG_TIMEOUT} -P ${WORDLOOM_LIST_SUITES_SCRIPT}
    BYPRODUCTS ${listing}
    VERBATIM)
  file(WRITE ${include_file}
       "if(EXISTS \"${listing}\")\n  include(\"${listing}\")\nelse()\n"
       "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
