// expect: CASERUN_CHECK takes a condition that converts to bool
#include "caserun/check.hpp"

void misuse() {
    struct Point {
        int x;
    };
    CASERUN_CHECK(Point{1});
}
