# caserun_discover_tests(TARGET [LABELS label...] [WORKING_DIRECTORY dir])
#
# Registers one CTest test per case of TARGET, a test executable built on the caserun runner.
# When ctest starts, the executable (newer than the last list) is asked for its cases; each case
# becomes a test named after it that runs `TARGET --exact NAME`. Ignored cases are registered as
# disabled. LABELS go on every test; WORKING_DIRECTORY (default: the current binary directory) is
# where each one runs. When cross-compiling, CMAKE_CROSSCOMPILING_EMULATOR starts the executable.

set(_CASERUN_DISCOVERY_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/caserun_discovery.cmake")

function(caserun_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "WORKING_DIRECTORY" "LABELS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "caserun_discover_tests: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()

  set(tests_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_cases.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_cases_include.cmake")
  string(CONFIGURE [=[
set(CASERUN_CMAKE [==[@CMAKE_COMMAND@]==])
set(CASERUN_EXECUTABLE [==[$<TARGET_FILE:@target@>]==])
set(CASERUN_EMULATOR [==[@CMAKE_CROSSCOMPILING_EMULATOR@]==])
set(CASERUN_WORKING_DIRECTORY [==[@arg_WORKING_DIRECTORY@]==])
set(CASERUN_LABELS [==[@arg_LABELS@]==])
set(CASERUN_TESTS_FILE [==[@tests_file@]==])
if(NOT EXISTS "${CASERUN_EXECUTABLE}")
  add_test(@target@_NOT_BUILT @target@_NOT_BUILT)
else()
  if(NOT EXISTS "${CASERUN_TESTS_FILE}" OR "${CASERUN_EXECUTABLE}" IS_NEWER_THAN "${CASERUN_TESTS_FILE}")
    include([==[@_CASERUN_DISCOVERY_SCRIPT@]==])
  endif()
  include("${CASERUN_TESTS_FILE}")
endif()
]=] content @ONLY)
  file(GENERATE OUTPUT "${include_file}" CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
