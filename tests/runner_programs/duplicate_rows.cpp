// A table with two rows of one name: the program ends before any case runs.
#include "caserun/main.hpp"
#include "caserun/table_cases.hpp"

namespace {

struct Word {
    const char* name;
};
const Word words[] = {{"one"}, {"two"}, {"one"}};
CASERUN_TABLE(spells, words) {}

}  // namespace

int main(int argc, char** argv) {
    caserun::run_case_table(argc, argv, caserun::registered_cases());
    return 0;
}
