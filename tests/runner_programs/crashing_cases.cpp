// A case table whose cases end the whole process the hard way: a fault or an abort in case code,
// for the tests of what a crash leaves behind. Run one with --exact NAME.
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "caserun/case.hpp"
#include "caserun/main.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using caserun::CaseKind;

// Through volatile values, so that the compiler neither sees nor removes the fault.
int* volatile nowhere = nullptr;
volatile int zero = 0;

void throw_failure() { throw std::runtime_error("failure while failing"); }

// An exception leaving a noexcept function cannot be caught: the process must end.
void ends_uncatchably() noexcept {
    void (*volatile thrower)() = throw_failure;
    thrower();
}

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
#ifdef _WIN32
    // An exception nothing handles ends the process with its code, as on Windows, but without the
    // debugger Wine starts for it and waits for. Installed first, this filter is the one the
    // runner's hands the exception on to.
    ::SetUnhandledExceptionFilter([](EXCEPTION_POINTERS* info) -> LONG {
        ::TerminateProcess(::GetCurrentProcess(), info->ExceptionRecord->ExceptionCode);
        return EXCEPTION_EXECUTE_HANDLER;
    });
#endif
    caserun::run_case_table(argc, argv, table());
    return 0;
}
