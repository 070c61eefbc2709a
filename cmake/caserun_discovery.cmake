# Lists the cases of a test executable and writes the file of its CTest tests, one add_test per
# case. Included by ctest (DISCOVERY_MODE PRE_TEST) or run with cmake -P after a build
# (POST_BUILD, given CASERUN_PARAMS_FILE); the settings come from the file caserun_discover_tests
# generated.
cmake_policy(VERSION 3.25)
if(DEFINED CASERUN_PARAMS_FILE)
  include("${CASERUN_PARAMS_FILE}")
endif()

include("${CMAKE_CURRENT_LIST_DIR}/caserun_bracket.cmake")

# Each line starts with a blank, so that CMake prints the message as it is instead of refilling it.
function(_caserun_discovery_indent out text)
  string(REGEX REPLACE "\n$" "" text "${text}")
  if(text STREQUAL "")
    set(text "(nothing)")
  endif()
  string(REPLACE "\n" "\n   " text "${text}")
  set(${out} "   ${text}" PARENT_SCOPE)
endfunction()

function(_caserun_discovery_failed why output errors)
  set(text " caserun_discover_tests: listing the cases of ${CASERUN_EXECUTABLE} ${why}")
  if(CASERUN_DISCOVERY_MODE STREQUAL "POST_BUILD")
    # A build that ends here would otherwise count as done, and the next one would not list again.
    file(REMOVE "${CASERUN_EXECUTABLE}" "${CASERUN_TESTS_FILE}")
    string(APPEND text "; the executable was removed, so that the next build lists again")
  endif()
  _caserun_discovery_indent(output "${output}")
  _caserun_discovery_indent(errors "${errors}")
  message(FATAL_ERROR "${text}.\n Its standard output:\n${output}\n Its standard error:\n${errors}")
endfunction()

# The name of a test's JUnit file, without .xml: the test's name with each character other than a
# letter, a digit, '_', '-' and '.' as '_'; a name given before in this listing (letter case aside,
# for the file systems that ignore it) gets _2, _3, ...
macro(_caserun_xml_file out test_name)
  string(REGEX REPLACE "[^A-Za-z0-9_.-]" "_" _caserun_safe "${test_name}")
  set(${out} "${_caserun_safe}")
  set(_caserun_number 1)
  string(TOLOWER "${${out}}" _caserun_key)
  while(DEFINED _caserun_taken_${_caserun_key})
    math(EXPR _caserun_number "${_caserun_number} + 1")
    set(${out} "${_caserun_safe}_${_caserun_number}")
    string(TOLOWER "${${out}}" _caserun_key)
  endwhile()
  set(_caserun_taken_${_caserun_key} 1)
endmacro()

# A function, so that nothing it sets stays behind in ctest's scope for the next target's listing.
function(_caserun_discover)
  # The json listing carries the ignore flags; it is a preview format. CASERUN_LIST_TAGS adds each
  # case's tags to its line. Sharding and the name filter of the test protocol must not narrow the
  # list, and the listing must not touch the protocol's files. These are set for the listing only:
  # in PRE_TEST mode this runs inside ctest, whose environment the tests inherit.
  set(variables CASERUN_PREVIEW CASERUN_LIST_TAGS TEST_TOTAL_SHARDS TEST_SHARD_INDEX TEST_SHARD_STATUS_FILE
                TESTBRIDGE_TEST_ONLY TEST_PREMATURE_EXIT_FILE)
  foreach(name IN LISTS variables)
    if(DEFINED ENV{${name}})
      set(saved_${name} "$ENV{${name}}")
    endif()
    unset(ENV{${name}})
  endforeach()
  set(ENV{CASERUN_PREVIEW} 1)
  set(ENV{CASERUN_LIST_TAGS} 1)
  execute_process(
    COMMAND ${CASERUN_EMULATOR} "${CASERUN_EXECUTABLE}" -Z unstable-options --list --format json
    WORKING_DIRECTORY "${CASERUN_WORKING_DIRECTORY}"
    TIMEOUT ${CASERUN_DISCOVERY_TIMEOUT}
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE status)
  foreach(name IN LISTS variables)
    if(DEFINED saved_${name})
      set(ENV{${name}} "${saved_${name}}")
    else()
      unset(ENV{${name}})
    endif()
  endforeach()

  if(status MATCHES "timeout")
    _caserun_discovery_failed(
      "did not finish within ${CASERUN_DISCOVERY_TIMEOUT} s (DISCOVERY_TIMEOUT) and was ended" "${listing}" "${errors}")
  elseif(NOT status STREQUAL "0")
    _caserun_discovery_failed("failed (${status})" "${listing}" "${errors}")
  endif()

  # The emulator, the executable and the extra arguments as bracket arguments, safe from blanks and
  # semicolons.
  set(command "")
  foreach(part IN LISTS CASERUN_EMULATOR ITEMS "${CASERUN_EXECUTABLE}")
    _caserun_bracket(part "${part}")
    string(APPEND command "${part} ")
  endforeach()
  set(extra "")
  foreach(part IN LISTS CASERUN_EXTRA_ARGS)
    _caserun_bracket(part "${part}")
    string(APPEND extra " ${part}")
  endforeach()
  set(properties "")
  _caserun_bracket(directory "${CASERUN_WORKING_DIRECTORY}")
  string(APPEND properties " WORKING_DIRECTORY ${directory}")
  # A case that skipped at run time (caserun::skip) is the one case of its run, counted ignored:
  # ctest reports its test as skipped, not passed. (A ';' would split the property into a list of
  # expressions: '.' stands for it.)
  _caserun_bracket(skipped "test result: ok\\. 0 passed. 0 failed. 1 ignored. 0 measured.")
  string(APPEND properties " SKIP_REGULAR_EXPRESSION ${skipped}")
  # With XML_OUTPUT_DIR, the ENVIRONMENT of PROPERTIES is each test's, with its JUnit file after it.
  set(user_properties "")
  set(user_environment "")
  set(key "")
  foreach(part IN LISTS CASERUN_PROPERTIES)
    if(key STREQUAL "")
      set(key "${part}")
      continue()
    endif()
    if(CASERUN_XML_OUTPUT_DIR AND key STREQUAL "ENVIRONMENT")
      list(APPEND user_environment "${part}")
    else()
      _caserun_bracket(key_arg "${key}")
      _caserun_bracket(part "${part}")
      string(APPEND user_properties " ${key_arg} ${part}")
    endif()
    set(key "")
  endforeach()

  set(tests "")
  set(names "")
  if(CASERUN_XML_OUTPUT_DIR)
    _caserun_bracket(xml_dir "${CASERUN_XML_OUTPUT_DIR}")
    string(APPEND tests "file(MAKE_DIRECTORY ${xml_dir})\n")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^{")
      continue()
    endif()
    string(JSON event GET "${line}" event)
    if(NOT event STREQUAL "discovered")
      continue()
    endif()
    string(JSON name GET "${line}" name)
    string(JSON ignore GET "${line}" ignore)
    set(test_name "${CASERUN_TEST_PREFIX}${name}${CASERUN_TEST_SUFFIX}")
    _caserun_bracket(case_arg "${name}")
    _caserun_bracket(test_arg "${test_name}")
    string(APPEND tests "add_test(${test_arg} ${command}--exact ${case_arg}${extra})\n"
                        "set_tests_properties(${test_arg} PROPERTIES${properties}")
    # The call's labels, then the case's tags (a listing without tags, of an older runner, has none).
    set(labels ${CASERUN_LABELS})
    string(JSON tag_count ERROR_VARIABLE no_tags LENGTH "${line}" tags)
    if(NOT no_tags AND tag_count GREATER 0)
      math(EXPR last "${tag_count} - 1")
      foreach(index RANGE ${last})
        string(JSON tag GET "${line}" tags ${index})
        list(APPEND labels "${tag}")
      endforeach()
    endif()
    list(REMOVE_DUPLICATES labels)
    if(labels)
      _caserun_bracket(labels "${labels}")
      string(APPEND tests " LABELS ${labels}")
    endif()
    # string(JSON) gives the listing's true and false as ON and OFF.
    if(ignore STREQUAL "ON")
      string(APPEND tests " DISABLED TRUE")
    endif()
    string(APPEND tests "${user_properties}")
    if(CASERUN_XML_OUTPUT_DIR)
      _caserun_xml_file(file "${test_name}")
      set(environment ${user_environment} "CASERUN_JUNIT_FILE=${CASERUN_XML_OUTPUT_DIR}/${file}.xml")
      _caserun_bracket(environment "${environment}")
      string(APPEND tests " ENVIRONMENT ${environment}")
    endif()
    string(APPEND tests ")\n")
    string(APPEND names " ${test_arg}")
  endforeach()
  string(APPEND tests "set(${CASERUN_TEST_LIST}${names})\n")
  file(WRITE "${CASERUN_TESTS_FILE}" "${tests}")
endfunction()

_caserun_discover()
