// The fan-out of a listing's or run's events to its report writers, and the tallies.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "caserun/platform/error/result.hpp"
#include "caserun/case.hpp"
#include "caserun/run/test_options.hpp"
#include "caserun/run/report/report_writer.hpp"

namespace caserun {

// Delivers every event to the files beside the console report (in their order), then to the
// console report, and keeps the RunTally or ListTally. Used by the run loop's thread only.
//
// A console write that fails ends the listing or run at once: the event returns its error. A
// file that cannot be written silences no one: it hears no further event, the others go on to
// the end, and the end (end_listing, finish) returns its error after the console report ended.
class ReportFanOut {
public:
    // Starts the run clock. show_output: the run's show-output setting, which the tally keeps
    // (RunTally::show_output).
    ReportFanOut(std::unique_ptr<ReportWriter> console, std::vector<std::unique_ptr<ReportWriter>> files,
                 bool show_output = false);

    platform::Result<void> begin_listing();
    // kind_word: "test" or "benchmark"; counted in the ListTally.
    platform::Result<void> list_case(const CaseDescriptor& desc, std::string_view kind_word);
    platform::Result<void> end_listing();

    void set_filtered_out(std::size_t count) { tally_.filtered_out = count; }
    platform::Result<void> run_started(std::size_t count, std::optional<std::uint64_t> seed);
    platform::Result<void> case_started(const CaseDescriptor& desc);
    // The case has been running for longer than `after`.
    platform::Result<void> case_slow(const CaseDescriptor& desc, std::chrono::nanoseconds after);
    platform::Result<void> case_finished(CompletedCase completed);
    // Sets the elapsed time and ends the run on every writer; answers true when no case failed
    // (every writer's end_run verdict).
    platform::Result<bool> finish();

    const RunTally& tally() const { return tally_; }

private:
    template <class Event>
    platform::Result<void> to_every_writer(const Event& event);
    // The first error of a file, once the console has had its say.
    platform::Result<void> file_error() const;

    std::unique_ptr<ReportWriter> console_;
    std::vector<std::unique_ptr<ReportWriter>> files_;  // a file that failed is null
    std::optional<platform::IoError> file_error_;
    RunTally tally_;
    ListTally list_tally_;
    std::chrono::steady_clock::time_point start_;
};

// List mode: selects the cases as a run would and lists them through `reports`.
platform::Result<void> list_tests(const TestOptions& options, const std::vector<CaseEntry>& table,
                                  ReportFanOut& reports);

}  // namespace caserun
