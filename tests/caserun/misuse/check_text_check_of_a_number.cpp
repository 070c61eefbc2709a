// expect: the text checks take texts of char
#include "caserun/check.hpp"

void misuse() {
    CASERUN_CHECK_CONTAINS("a1", 1);
}
