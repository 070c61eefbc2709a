// A name of two words: the build stops with what a case's name is.
// expect: CASERUN_CASE: the case's name must be an identifier, such as adds_up
#include "caserun/register.hpp"

CASERUN_CASE(adds up) {}
