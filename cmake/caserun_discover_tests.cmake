# caserun_discover_tests: one CTest test per case of a test executable built on the caserun runner.
#
#   caserun_discover_tests(TARGET
#                          [TEST_PREFIX prefix] [TEST_SUFFIX suffix]
#                          [EXTRA_ARGS arg...]
#                          [WORKING_DIRECTORY dir]
#                          [LABELS label...]
#                          [PROPERTIES name value...]
#                          [DISCOVERY_TIMEOUT seconds]
#                          [DISCOVERY_MODE POST_BUILD|PRE_TEST]
#                          [TEST_LIST variable]
#                          [XML_OUTPUT_DIR dir])
#
# The executable is asked for its cases (`TARGET -Z unstable-options --list --format json`, with
# CASERUN_PREVIEW set for that run only and the sharding and name-filter settings of the test
# protocol removed, so the list is always whole). Each case becomes a test named
# TEST_PREFIX + case name + TEST_SUFFIX that runs `TARGET --exact NAME EXTRA_ARGS...` in
# WORKING_DIRECTORY (default: the current binary directory). Ignored cases are registered as
# disabled. LABELS, then PROPERTIES (pairs of a test property and its value, as set_tests_properties
# takes them), go on every test; each case's tags (caserun::tags) are labels of its test besides.
# When cross-compiling, CMAKE_CROSSCOMPILING_EMULATOR starts the executable, for the listing and
# for the tests. The listing asks for the tags with CASERUN_LIST_TAGS, which adds them to the json
# listing's lines (and nothing else).
#
# XML_OUTPUT_DIR (relative to the current binary directory) gives each test a JUnit file of its
# own, dir/<test name>.xml, through CASERUN_JUNIT_FILE in its environment (after any ENVIRONMENT
# of PROPERTIES), so that tests run at once (ctest -j) do not write one file: each character of
# the test name other than a letter, a digit, '_', '-' and '.' becomes '_', and a name that two
# tests would share (letter case aside) gets _2, _3, ... The folder is made when ctest reads the
# tests.
#
# DISCOVERY_MODE: PRE_TEST (the default) lists the cases when ctest starts, again whenever the
# executable or these arguments changed since the last list; POST_BUILD lists them right after
# each build of TARGET, and a failed listing fails the build and removes the executable, so the
# next build tries again. DISCOVERY_TIMEOUT (default 5 seconds) bounds the listing: an executable
# still running then is ended, and the error shows what it had printed. A failed listing always
# shows the program's standard output and error.
#
# TEST_LIST (default TARGET_TESTS) names the variable that holds the registered test names; it is
# set while ctest reads the tests, so a test include file added after this call can use it.

include("${CMAKE_CURRENT_LIST_DIR}/caserun_bracket.cmake")

function(caserun_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg ""
    "TEST_PREFIX;TEST_SUFFIX;WORKING_DIRECTORY;DISCOVERY_TIMEOUT;DISCOVERY_MODE;TEST_LIST;XML_OUTPUT_DIR"
    "EXTRA_ARGS;LABELS;PROPERTIES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "caserun_discover_tests: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "caserun_discover_tests: ${target} is not a target of this project")
  endif()
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  if(NOT DEFINED arg_DISCOVERY_TIMEOUT)
    set(arg_DISCOVERY_TIMEOUT 5)
  elseif(NOT arg_DISCOVERY_TIMEOUT MATCHES "^([0-9]+\\.?[0-9]*|\\.[0-9]+)$" OR arg_DISCOVERY_TIMEOUT EQUAL 0)
    message(FATAL_ERROR "caserun_discover_tests: DISCOVERY_TIMEOUT must be a positive number of seconds, "
                        "not `${arg_DISCOVERY_TIMEOUT}`")
  endif()
  if(NOT arg_DISCOVERY_MODE)
    set(arg_DISCOVERY_MODE PRE_TEST)
  elseif(NOT arg_DISCOVERY_MODE MATCHES "^(POST_BUILD|PRE_TEST)$")
    message(FATAL_ERROR "caserun_discover_tests: DISCOVERY_MODE must be POST_BUILD or PRE_TEST, "
                        "not `${arg_DISCOVERY_MODE}`")
  endif()
  if(NOT arg_TEST_LIST)
    set(arg_TEST_LIST ${target}_TESTS)
  endif()
  if(arg_XML_OUTPUT_DIR)
    get_filename_component(arg_XML_OUTPUT_DIR "${arg_XML_OUTPUT_DIR}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  list(LENGTH arg_PROPERTIES property_words)
  math(EXPR odd "${property_words} % 2")
  if(odd)
    message(FATAL_ERROR "caserun_discover_tests: PROPERTIES takes pairs of a property name and its value")
  endif()

  # Everything the listing needs, in one file of its own that both modes read.
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  set(params_file "${base}_cases_params.cmake")
  set(tests_file "${base}_cases.cmake")
  set(include_file "${base}_cases_include.cmake")
  set(params "")
  foreach(pair
      "EXECUTABLE;$<TARGET_FILE:${target}>"
      "EMULATOR;${CMAKE_CROSSCOMPILING_EMULATOR}"
      "WORKING_DIRECTORY;${arg_WORKING_DIRECTORY}"
      "TEST_PREFIX;${arg_TEST_PREFIX}"
      "TEST_SUFFIX;${arg_TEST_SUFFIX}"
      "EXTRA_ARGS;${arg_EXTRA_ARGS}"
      "LABELS;${arg_LABELS}"
      "PROPERTIES;${arg_PROPERTIES}"
      "DISCOVERY_TIMEOUT;${arg_DISCOVERY_TIMEOUT}"
      "DISCOVERY_MODE;${arg_DISCOVERY_MODE}"
      "TEST_LIST;${arg_TEST_LIST}"
      "XML_OUTPUT_DIR;${arg_XML_OUTPUT_DIR}"
      "TESTS_FILE;${tests_file}")
    list(POP_FRONT pair key)
    _caserun_bracket(value "${pair}")
    string(APPEND params "set(CASERUN_${key} ${value})\n")
  endforeach()
  file(GENERATE OUTPUT "${params_file}" CONTENT "${params}")

  _caserun_bracket(params_arg "${params_file}")
  _caserun_bracket(tests_arg "${tests_file}")
  # Beside this file, wherever the function is called from (a parent project, an installed package).
  set(script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/caserun_discovery.cmake")
  _caserun_bracket(script_arg "${script}")
  _caserun_bracket(not_built "${target}_NOT_BUILT")
  if(arg_DISCOVERY_MODE STREQUAL "POST_BUILD")
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND "${CMAKE_COMMAND}" "-DCASERUN_PARAMS_FILE=${params_file}" -P "${script}"
      BYPRODUCTS "${tests_file}"
      VERBATIM)
    set(content "if(EXISTS ${tests_arg})
  include(${tests_arg})
else()
  add_test(${not_built} ${not_built})
endif()
")
  else()
    set(content "include(${params_arg})
if(NOT EXISTS \"\${CASERUN_EXECUTABLE}\")
  add_test(${not_built} ${not_built})
else()
  if(NOT EXISTS ${tests_arg} OR \"\${CASERUN_EXECUTABLE}\" IS_NEWER_THAN ${tests_arg}
     OR ${params_arg} IS_NEWER_THAN ${tests_arg})
    include(${script_arg})
  endif()
  include(${tests_arg})
endif()
")
  endif()
  file(WRITE "${include_file}" "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
