// A tag that is a number: the build stops with what tags are.
// expect: caserun::tags takes texts, one per tag
#include "caserun/register.hpp"

CASERUN_CASE(loads, caserun::tags("slow", 2)) {}
