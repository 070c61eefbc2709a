// expect: the message after a check takes what std::ostream can write
#include "caserun/check.hpp"

void misuse() {
    struct Point {
        int x;
    };
    CASERUN_CHECK(false) << Point{1};
}
