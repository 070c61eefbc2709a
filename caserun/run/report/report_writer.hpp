// The events a run or listing delivers to a report.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "caserun/platform/error/result.hpp"
#include "caserun/case.hpp"
#include "caserun/run/report/tally.hpp"

namespace caserun {

// One report format. The fan-out (ReportFanOut) calls, for a listing: begin_listing, list_case per case,
// end_listing; for a run: begin_run, then per case case_started, at most one case_slow and
// case_finished, then end_run. Every call returns the I/O error of the write that failed, and
// the first error ends the listing or run. The events a format may leave out write nothing
// unless overridden.
class ReportWriter {
public:
    virtual ~ReportWriter() = default;

    virtual platform::Result<void> begin_listing() { return {}; }
    // kind_word is "test" for a plain case, "benchmark" for a benchmark entry.
    virtual platform::Result<void> list_case(const CaseDescriptor&, std::string_view /*kind_word*/) { return {}; }
    virtual platform::Result<void> end_listing(const ListTally&) { return {}; }

    // count: the cases that will be run or reported; seed: the shuffle seed, when shuffled.
    virtual platform::Result<void> begin_run(std::size_t count, std::optional<std::uint64_t> seed) = 0;
    virtual platform::Result<void> case_started(const CaseDescriptor&) { return {}; }
    // The case has been running for longer than `after` (several workers only).
    virtual platform::Result<void> case_slow(const CaseDescriptor&, std::chrono::nanoseconds /*after*/) { return {}; }
    virtual platform::Result<void> case_finished(const CompletedCase& completed) = 0;
    // Answers true when no case failed.
    virtual platform::Result<bool> end_run(const RunTally& tally) = 0;
};

}  // namespace caserun
