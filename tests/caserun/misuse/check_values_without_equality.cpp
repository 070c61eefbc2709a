// expect: these two values have no operator== between them
#include "caserun/check.hpp"

void misuse() {
    struct Point {
        int x;
    };
    CASERUN_EXPECT_EQ(Point{1}, Point{2});
}
