// Rows without a name member: the build stops with what a row needs.
// expect: CASERUN_TABLE: each row needs a member `name`
#include "caserun/table_cases.hpp"

struct Sum {
    int a, b, total;
};
const Sum sums[] = {{1, 2, 3}};
CASERUN_TABLE(adds, sums) { (void)row; }
