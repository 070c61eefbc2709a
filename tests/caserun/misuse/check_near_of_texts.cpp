// expect: CASERUN_CHECK_NEAR compares numbers
#include "caserun/check.hpp"

void misuse() {
    CASERUN_CHECK_NEAR("1.0", "1.5", 0.1);
}
