// Rows made in the parentheses, which would be gone when the table is read: the build stops.
// expect: CASERUN_TABLE: the rows must be named
#include <vector>

#include "caserun/table_cases.hpp"

struct Word {
    const char* name;
};
CASERUN_TABLE(spells, (std::vector<Word>{{"a"}, {"b"}})) { (void)row; }
