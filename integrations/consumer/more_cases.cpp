// The same case name as cases.cpp, in an explicit table with a main of its own.
#include <vector>

#include "caserun/case.hpp"
#include "caserun/main.hpp"
#include "caserun/failure.hpp"

namespace {

void adds_up() {
    if (3 + 3 != 6) caserun::fail("3 + 3 must be 6");
}

}  // namespace

int main(int argc, char** argv) {
    static const std::vector<caserun::CaseEntry> table = {
        caserun::declare_case("adds_up", caserun::CaseKind::unit, caserun::wrap_case(adds_up)),
    };
    caserun::run_case_table(argc, argv, table);
    return 0;
}
