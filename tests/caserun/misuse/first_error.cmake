# Compiles one misuse file (cmake -DCOMPILER=... -DSOURCE_ROOT=... -DSOURCE=... -P first_error.cmake)
# and passes when the build stops and its first error holds the sentence of the file's
# "// expect: " line.
# Read whole, not as a list of lines: a sentence may hold a semicolon.
file(READ "${SOURCE}" text)
string(REGEX MATCH "// expect: [^\n]*" expect "${text}")
string(REGEX REPLACE "^// expect: " "" expect "${expect}")
if(expect STREQUAL "")
  message(FATAL_ERROR "${SOURCE} has no \"// expect: \" line")
endif()
execute_process(COMMAND "${COMPILER}" -std=c++20 -fsyntax-only "-I${SOURCE_ROOT}" "${SOURCE}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(status EQUAL 0)
  message(FATAL_ERROR "${SOURCE} compiled, but it misuses a macro")
endif()
string(REGEX MATCH "error: [^\n]*" first "${output}")
string(FIND "${first}" "${expect}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the first error is not the sentence `${expect}`:\n${output}")
endif()
