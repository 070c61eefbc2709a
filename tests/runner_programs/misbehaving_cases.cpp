// A case table of cases that misbehave in their own code: a fault, an abort, an exit, an
// uncatchable failure, an endless loop, a case that passes on its second try and one that never
// passes; and a plain passing case beside them. MISBEHAVING_STATE_DIR names a folder where the
// second-try case notes its first try, so that it passes on its second try whether the tries run
// in one process or in processes of their own. Run rows with filters or --exact.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "caserun/case.hpp"
#include "caserun/failure.hpp"
#include "caserun/main.hpp"
#include "tests/runner_programs/faults.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using caserun::CaseKind;

using faults::ends_uncatchably;
using faults::nowhere;
using faults::zero;

void exits_with_3() {
    std::cout << "about to exit" << std::endl;
#ifdef _WIN32
    ::ExitProcess(3);
#else
    std::exit(3);
#endif
}

void loops_forever() {
    std::cout << "looping" << std::endl;
    for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

void passes_on_second_try() {
    const char* dir = std::getenv("MISBEHAVING_STATE_DIR");
    if (dir == nullptr) caserun::fail("MISBEHAVING_STATE_DIR must be set");
    const std::filesystem::path marker = std::filesystem::path(dir) / "first_try_done";
    if (std::filesystem::exists(marker)) {
        std::cout << "second try" << std::endl;
        return;
    }
    std::ofstream(marker) << "1";
    std::cout << "first try" << std::endl;
    caserun::fail("fails on its first try");
}

void never_passes() {
    std::cout << "trying" << std::endl;
    caserun::fail("fails on every try");
}

std::vector<caserun::CaseEntry> table() {
    std::vector<caserun::CaseEntry> cases;
    auto add = [&](const char* name, void (*body)()) {
        cases.push_back(caserun::declare_case(name, CaseKind::unit, caserun::wrap_case(body)));
    };
    // In ascending byte order of name, as every case table is.
    add("aborts", [] {
        std::cout << "about to abort" << std::endl;
        std::abort();
    });
    add("exits_3", exits_with_3);
    add("loops_forever", loops_forever);
    add("never_passes", never_passes);
    add("passes", [] { std::cout << "fine" << std::endl; });
    add("passes_on_second_try", passes_on_second_try);
    add("quietly_passes", [] {});
    add("reads_nowhere", [] {
        std::cout << "about to fault" << std::endl;
        zero = *nowhere;
    });
    add("terminates", [] {
        std::cout << "about to terminate" << std::endl;
        ends_uncatchably();
    });
    return cases;
}

}  // namespace

int main(int argc, char** argv) {
    faults::end_by_exception_code();
    caserun::run_case_table(argc, argv, table());
    return 0;
}
