// A reason given alone, not through caserun::ignored: the build stops with what the options are.
// expect: a case's options, after its name, are: a caserun::CaseKind
#include "caserun/register.hpp"

CASERUN_CASE(needs_network, "no network in CI") {}
