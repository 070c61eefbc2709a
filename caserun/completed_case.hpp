// What a case came to: its result, how it ended, what it printed and how long it ran, as its
// worker sends it to the run loop and every report reads it.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "caserun/case.hpp"
#include "caserun/case_failure.hpp"
#include "caserun/shared_text.hpp"

namespace caserun {

// The outcome of one case.
struct CaseResult {
    enum class Kind { ok, failed, failed_with_message, ignored, bench, failed_time_limit };
    Kind kind = Kind::ok;
    std::string message;  // failed_with_message only
    double bench_ns = 0;  // bench only: nanoseconds per iteration

    bool is_failure() const {
        return kind == Kind::failed || kind == Kind::failed_with_message || kind == Kind::failed_time_limit;
    }
};

// What a worker sends to the run loop when its case has finished.
struct CompletedCase {
    std::size_t id = 0;
    CaseDescriptor desc;
    CaseResult result;
    // Everything the case printed while its output was captured, its failure report included.
    // Copies of a CompletedCase share these bytes.
    SharedText captured_output;
    // How long the case ran; none for a case that did not run (an ignored case, one its worker
    // lost) and for a benchmark, whose measure is its time per iteration. The reports show it
    // only when times are measured (--report-time, --ensure-time).
    std::optional<std::chrono::nanoseconds> run_time;
    // The failure the case ended with, when it had one (also when it was expected): its message
    // (the placeholder text for a payload that is not text) and where it happened. When its report
    // is in the captured output, the message is the report's own bytes there (shared, not a copy).
    std::optional<CaseFailure> ending;
    // The ending's failure report, which holds its message, is in captured_output (capture was
    // on); otherwise it went to standard error, or nowhere (a worker that lost its case).
    bool reported_in_output = false;

    // With reruns (CASERUN_RETRIES): the tries that failed before this one, in order, and how
    // many tries the case was allowed (1 without reruns). A case that passes after a failed try
    // is flaky.
    std::vector<CompletedCase> failed_tries;
    std::size_t tries_allowed = 1;

    std::size_t tries() const { return failed_tries.size() + 1; }
    bool flaky() const { return !failed_tries.empty() && !result.is_failure(); }

    // The runner's own note on the result, shown after the captured output: "note: M" for a
    // failure with the message M, without a line feed; empty for every other result.
    std::string note() const;
};

}  // namespace caserun
