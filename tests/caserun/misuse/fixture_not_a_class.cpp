// A fixture that is not a class: the build stops with what a fixture is.
// expect: CASERUN_FIXTURE_CASE: its first argument must be a class or struct that is not final
#include "caserun/fixture.hpp"

CASERUN_FIXTURE_CASE(int, counts) {}
