// The outcome of a case, what a worker sends when its case has finished, and the tallies of a run
// and a listing.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "caserun/case.hpp"

namespace caserun {

// The outcome of one case.
struct CaseResult {
    enum class Kind { ok, failed, failed_with_message, ignored, bench, failed_time_limit };
    Kind kind = Kind::ok;
    std::string message;      // failed_with_message only
    double bench_ns = 0;      // bench only: nanoseconds per iteration

    bool is_failure() const {
        return kind == Kind::failed || kind == Kind::failed_with_message || kind == Kind::failed_time_limit;
    }
};

// What a worker sends to the run loop when its case has finished.
struct CompletedCase {
    std::size_t id = 0;
    CaseDescriptor desc;
    CaseResult result;
    std::optional<std::chrono::nanoseconds> exec_time;  // only when times are measured
    std::string stdout_bytes;                           // the captured output
    // What the JUnit file reports besides: the case's run time, measured whether or not times
    // are (zero for a case that did not run), and the text of its abnormal ending (the failure
    // message, the returned failure text or the non-text placeholder; empty when it returned).
    std::chrono::nanoseconds run_time{0};
    std::string failure_text;
};

// The counts and lists of a run, as the reports read them at its end.
struct RunTally {
    std::size_t total = 0;
    std::size_t passed = 0;
    std::size_t failed = 0;
    std::size_t ignored = 0;
    std::size_t measured = 0;
    std::size_t filtered_out = 0;
    // (descriptor, captured output); a failure with a message has "note: MESSAGE" appended.
    std::vector<std::pair<CaseDescriptor, std::string>> passes;
    std::vector<std::pair<CaseDescriptor, std::string>> failures;
    std::vector<std::pair<CaseDescriptor, std::string>> time_failures;
    std::chrono::nanoseconds elapsed{0};

    // Counts a finished case and keeps its captured output in the list of its outcome: a pass
    // in passes, a benchmark only as measured, an ignored case only as ignored.
    void record(CompletedCase completed);
};

struct ListTally {
    std::size_t cases = 0;
    std::size_t benchmarks = 0;
    std::size_t ignored = 0;
};

}  // namespace caserun
