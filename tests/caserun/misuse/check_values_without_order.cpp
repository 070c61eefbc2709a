// expect: these two values have no operator< between them
#include "caserun/check.hpp"

void misuse() {
    struct Point {
        int x;
        bool operator==(const Point&) const = default;
    };
    CASERUN_CHECK_LT(Point{1}, Point{2});
}
