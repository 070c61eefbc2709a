// A single row in place of the rows: the build stops with what the rows are.
// expect: CASERUN_TABLE: its second argument must name the rows
#include "caserun/table_cases.hpp"

struct Sum {
    const char* name;
    int a, b, total;
};
const Sum zeros{"zeros", 0, 0, 0};
CASERUN_TABLE(adds, zeros) { (void)row; }
