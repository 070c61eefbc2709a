// A case table whose cases end the whole process the hard way: a fault or an abort in case code,
// for the tests of what a crash leaves behind. Run one with --exact NAME.
#include <csignal>
#include <cstdlib>
#include <vector>

#include "caserun/case.hpp"
#include "caserun/main.hpp"
#include "tests/runner_programs/faults.hpp"

namespace {

using caserun::CaseKind;

using faults::ends_uncatchably;
using faults::nowhere;
using faults::zero;

std::vector<caserun::CaseEntry> table() {
    std::vector<caserun::CaseEntry> cases;
    auto add = [&](const char* name, void (*body)()) {
        cases.push_back(caserun::declare_case(name, CaseKind::unit, caserun::wrap_case(body)));
    };
    // In ascending byte order of name, as every case table is.
    add("aborts", [] { std::abort(); });
    add("divides_by_zero", [] { nowhere = reinterpret_cast<int*>(static_cast<long>(100 / zero)); });
#ifdef SIGBUS
    add("raises_sigbus", [] { std::raise(SIGBUS); });
#endif
    add("reads_nowhere", [] { zero = *nowhere; });
    add("terminates", [] { ends_uncatchably(); });
#if defined(__GNUC__) || defined(__clang__)
    add("traps", [] { __builtin_trap(); });
#endif
    return cases;
}

}  // namespace

int main(int argc, char** argv) {
    faults::end_by_exception_code();
    caserun::run_case_table(argc, argv, table());
    return 0;
}
