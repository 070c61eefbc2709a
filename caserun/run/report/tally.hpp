// The tallies of a run and a listing: the counts and lists the reports read at their end.
#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

#include "caserun/completed_case.hpp"

namespace caserun {

// The counts and lists of a run, as the reports read them at its end.
struct RunTally {
    std::size_t total = 0;
    std::size_t passed = 0;
    std::size_t failed = 0;
    std::size_t ignored = 0;
    std::size_t measured = 0;
    std::size_t filtered_out = 0;
    std::size_t flaky = 0;  // passed after a failed try (counted in passed too)
    // The show-output setting: only then are passes kept, since no report reads them otherwise
    // (a large run would hold every passing case's result until its end for nothing).
    bool show_output = false;
    // The finished cases by outcome, in arrival order.
    std::vector<CompletedCase> passes;  // only with show_output
    std::vector<CompletedCase> failures;  // failed, and failed with a message
    std::vector<CompletedCase> time_failures;
    std::chrono::nanoseconds elapsed{0};

    // Counts a finished case and keeps it in the list of its outcome: a pass in passes (with
    // show_output), a benchmark only as measured, an ignored case only as ignored.
    void record(CompletedCase completed);
};

struct ListTally {
    std::size_t cases = 0;
    std::size_t benchmarks = 0;
    std::size_t ignored = 0;
};

}  // namespace caserun
