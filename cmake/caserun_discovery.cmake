# Run by ctest through the file caserun_discover_tests writes: lists the cases of
# CASERUN_EXECUTABLE and writes CASERUN_TESTS_FILE, one add_test per case.

# The json listing carries the ignore flags; it is a preview format. A sharded environment must
# not narrow the list. The environment of ctest itself, which runs this file, stays as it is.
execute_process(
  COMMAND "${CASERUN_CMAKE}" -E env CASERUN_PREVIEW=1 --unset=TEST_TOTAL_SHARDS --unset=TEST_SHARD_INDEX
          --unset=TEST_SHARD_STATUS_FILE
          ${CASERUN_EMULATOR} "${CASERUN_EXECUTABLE}" -Z unstable-options --list --format json
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "listing the cases of ${CASERUN_EXECUTABLE} failed (${status}):\n${errors}")
endif()

# The emulator and the executable as bracket arguments, safe from blanks and semicolons.
set(command "")
foreach(part IN LISTS CASERUN_EMULATOR ITEMS "${CASERUN_EXECUTABLE}")
  string(APPEND command "[==[${part}]==] ")
endforeach()

set(tests "")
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
  string(APPEND tests
    "add_test([==[${name}]==] ${command}--exact [==[${name}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${CASERUN_WORKING_DIRECTORY}]==]")
  if(CASERUN_LABELS)
    string(APPEND tests " LABELS [==[${CASERUN_LABELS}]==]")
  endif()
  if(ignore)
    string(APPEND tests " DISABLED TRUE")
  endif()
  string(APPEND tests ")\n")
endforeach()
file(WRITE "${CASERUN_TESTS_FILE}" "${tests}")
