// Two cases on the installed runner: one passes, one fails.
#include <vector>

#include "runner/case.hpp"
#include "runner/entry.hpp"
#include "runner/failure.hpp"

namespace {

void adds_up() {
    if (2 + 2 != 4) runner::fail("2 + 2 must be 4");
}

void reports_a_failure() { runner::fail("this case fails on purpose"); }

}  // namespace

int main(int argc, char** argv) {
    static const std::vector<runner::CaseEntry> table = {
        runner::declare_case("adds_up", runner::CaseKind::unit, runner::wrap_case(adds_up)),
        runner::declare_case("reports_a_failure", runner::CaseKind::unit, runner::wrap_case(reports_a_failure)),
    };
    runner::run_case_table(argc, argv, table);
    return 0;
}
