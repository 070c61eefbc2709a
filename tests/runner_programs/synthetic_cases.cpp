// A second case table for driving the runner from outside: every kind of case and ending.
#include <chrono>
#include <iostream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "caserun/capture.hpp"
#include "caserun/case_thread.hpp"
#include "caserun/case.hpp"
#include "caserun/main.hpp"
#include "caserun/failure.hpp"

namespace {

using caserun::CaseEntry;
using caserun::CaseKind;
using caserun::ExpectedFailure;

// Builds a fixed table of small cases and hands it, with the command line, to the runner, so that
// a process outside can see how each kind of case and each way of ending is reported. The helpers
// take an entry by value, change its descriptor and return it, which lets them wrap a declare_case
// call inside push_back. The bodies are lambdas that merely get stored while the table is built;
// nothing in them executes until the runner calls them. Entries must be added at their sorted
// place, since nothing here sorts them afterwards.
CaseEntry expecting(CaseEntry entry, ExpectedFailure::Mode mode, std::string text = {}) {
    entry.desc.expected_failure = ExpectedFailure{mode, std::move(text)};
    return entry;
}

// Passing std::nullopt as the reason still marks the entry ignored but leaves it without a
// message; the table holds one entry of each sort.
CaseEntry ignored(CaseEntry entry, std::optional<std::string> reason) {
    entry.desc.ignore = true;
    entry.desc.ignore_message = std::move(reason);
    return entry;
}

void throw_failure() { throw std::runtime_error("failure while failing"); }

void ends_uncatchably() noexcept {
    // An exception leaving a noexcept function cannot be caught: the process must end. The call
    // goes through a pointer so that the compiler does not warn about the deliberate throw.
    void (*volatile thrower)() = throw_failure;
    thrower();
}

// In ascending byte order of name, as every case table is.
std::vector<CaseEntry> table() {
    using Mode = ExpectedFailure::Mode;
    std::vector<CaseEntry> cases;
    // Filled in field by field because its function is a BenchFunction that receives a Bencher,
    // not a body that goes through wrap_case.
    CaseEntry bench;
    bench.desc.name = "bench_sum";
    bench.desc.kind = CaseKind::unit;
    bench.function = caserun::BenchFunction([](caserun::Bencher& b) {
        b.iter([] {
            // The volatile accesses must really happen, so the optimizer cannot drop the loop and
            // leave nothing to measure.
            volatile int sum = 0;
            for (int i = 0; i < 100; ++i) sum = sum + i;
        });
    });
    cases.push_back(std::move(bench));
    cases.push_back(caserun::declare_case("doc_example - adds", CaseKind::doc_example, caserun::wrap_case([] {})));
    cases.push_back(expecting(caserun::declare_case("expected::any_failure", CaseKind::unit,
                                                   caserun::wrap_case([] { caserun::fail("any failure will do"); })),
                              Mode::any));
    // The payload is an int and carries no text, so there is nothing in which "boom" could be
    // looked for.
    cases.push_back(expecting(caserun::declare_case("expected::non_text_payload", CaseKind::unit,
                                                   caserun::wrap_case([] { throw 42; })),
                              Mode::containing, "boom"));
    // The reverse ending: a failure is expected, yet the body returns without one.
    cases.push_back(expecting(caserun::declare_case("expected::returns_normally", CaseKind::unit, caserun::wrap_case([] {})),
                              Mode::any));
    cases.push_back(expecting(caserun::declare_case("expected::text_matches", CaseKind::unit,
                                                   caserun::wrap_case([] { caserun::fail("a big boom here"); })),
                              Mode::containing, "boom"));
    // Fails as expected but with the wrong text: "only a fizzle" does not contain "boom", while "a
    // big boom here" in the entry above does.
    cases.push_back(expecting(caserun::declare_case("expected::text_mismatch", CaseKind::unit,
                                                   caserun::wrap_case([] { caserun::fail("only a fizzle"); })),
                              Mode::containing, "boom"));
    cases.push_back(caserun::declare_case("fails", CaseKind::integration, caserun::wrap_case([] {
        std::cout << "before failing\n";
        caserun::fail("this case fails");
    })));
    cases.push_back(ignored(caserun::declare_case("ignored_with_reason", CaseKind::unit, caserun::wrap_case([] {})),
                            "not today"));
    cases.push_back(caserun::declare_case("prints", CaseKind::unit, caserun::wrap_case([] {
        std::cout << "printed by a case\n";
        std::cerr << "to standard error\n";
    })));
    cases.push_back(caserun::declare_case("prints_from_thread", CaseKind::unit, caserun::wrap_case([] {
        auto thread = caserun::spawn_thread("helper", [] { std::cout << "printed by a helper thread\n"; });
        if (!thread) caserun::fail("cannot start the helper thread");
        // Joined inside the body, so the helper's line is written while this case is still
        // running.
        thread.value().join();
    })));
    // The body returns an int instead of void, so the value 3 reaches wrap_case as a result to
    // interpret.
    cases.push_back(caserun::declare_case("returns_status", CaseKind::unit, caserun::wrap_case([] { return 3; })));
    cases.push_back(caserun::declare_case("slow", CaseKind::unit, caserun::wrap_case([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    })));
    cases.push_back(caserun::declare_case("std_exception", CaseKind::unit,
                                         caserun::wrap_case([] { throw std::runtime_error("escaped the case"); })));
    // Marked ignored because running it takes down the whole process, and with it any cases still
    // to come.
    cases.push_back(ignored(caserun::declare_case("terminates", CaseKind::unit, caserun::wrap_case([] {
                                std::cout << "printed before the end\n";
                                ends_uncatchably();
                            })),
                            std::nullopt));
    // Sorts before "unknown_kind" because the names first differ at their third letter, where 'i'
    // is less than 'k'.
    cases.push_back(caserun::declare_case("unit::adds", CaseKind::unit, caserun::wrap_case([] {})));
    cases.push_back(caserun::declare_case("unknown_kind", CaseKind::unknown, caserun::wrap_case([] {})));
    return cases;
}

}  // namespace

int main(int argc, char** argv) {
    caserun::run_case_table(argc, argv, table());
    return 0;
}
