// The events a run or listing delivers to a report, the results they carry, and the tallies.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.hpp"
#include "platform/result.hpp"
#include "runner/case.hpp"

namespace runner {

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
};

// Counters and lists kept by the console glue while results arrive.
struct RunTally {
    platform::OutputFile* log_file = nullptr;
    std::size_t total = 0;
    std::size_t passed = 0;
    std::size_t failed = 0;
    std::size_t ignored = 0;
    std::size_t measured = 0;
    std::size_t filtered_out = 0;
    std::vector<std::pair<CaseDescriptor, std::string>> passes;
    std::vector<std::pair<CaseDescriptor, std::string>> failures;
    std::vector<std::pair<CaseDescriptor, std::string>> time_failures;
    std::chrono::nanoseconds elapsed{0};
    bool show_output = false;
};

struct ListTally {
    std::size_t cases = 0;
    std::size_t benchmarks = 0;
    std::size_t ignored = 0;
    platform::OutputFile* log_file = nullptr;
};

// One report format. The glue calls, for a listing: begin_listing, list_case per case,
// end_listing; for a run: begin_run, then per case case_started, at most one case_slow and
// case_finished, then end_run. Every call returns the I/O error of the write that failed, and
// the first error ends the listing or run.
class ReportWriter {
public:
    virtual ~ReportWriter() = default;

    virtual platform::Result<void> begin_listing() = 0;
    // kind_word is "test" for a plain case, "benchmark" for a benchmark entry.
    virtual platform::Result<void> list_case(const CaseDescriptor& desc, std::string_view kind_word) = 0;
    virtual platform::Result<void> end_listing(const ListTally& tally) = 0;

    // count: the cases that will be run or reported; seed: the shuffle seed, when shuffled.
    virtual platform::Result<void> begin_run(std::size_t count, std::optional<std::uint64_t> seed) = 0;
    virtual platform::Result<void> case_started(const CaseDescriptor& desc) = 0;
    // The case has been running for more than 60 seconds (several workers only).
    virtual platform::Result<void> case_slow(const CaseDescriptor& desc) = 0;
    virtual platform::Result<void> case_finished(const CompletedCase& completed, const RunTally& tally) = 0;
    // Answers true when no case failed.
    virtual platform::Result<bool> end_run(const RunTally& tally) = 0;
};

}  // namespace runner
