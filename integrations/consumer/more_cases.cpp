// The same case name as cases.cpp, in an explicit table with a main of its own.
#include <vector>

#include "runner/case.hpp"
#include "runner/entry.hpp"
#include "runner/failure.hpp"

namespace {

void adds_up() {
    if (3 + 3 != 6) runner::fail("3 + 3 must be 6");
}

}  // namespace

int main(int argc, char** argv) {
    static const std::vector<runner::CaseEntry> table = {
        runner::declare_case("adds_up", runner::CaseKind::unit, runner::wrap_case(adds_up)),
    };
    runner::run_case_table(argc, argv, table);
    return 0;
}
