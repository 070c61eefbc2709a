// expect: CASERUN_CHECK_GOLDEN takes the text, the golden file
#include "caserun/check.hpp"

void misuse() {
    CASERUN_CHECK_GOLDEN("text");
}
