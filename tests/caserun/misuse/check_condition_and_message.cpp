// expect: CASERUN_CHECK takes one condition; write a message after the check
#include "caserun/check.hpp"

void misuse() {
    const bool ok = false;
    CASERUN_CHECK(ok, "the flag is set");
}
