// The console glue: run and listing events to the report writer, the tallies and the log file.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "caserun/platform/files/files.hpp"
#include "caserun/platform/error/result.hpp"
#include "caserun/case.hpp"
#include "caserun/run/options.hpp"
#include "caserun/run/report/report_writer.hpp"

namespace caserun {

// The report writers of one run, each called in list order for every event, until one fails.
using ReportWriters = std::vector<std::unique_ptr<ReportWriter>>;

// Receives the events of one run: writes the log line of each result, calls every report writer
// and keeps the RunTally. Used by the run loop's thread only. Every event returns the first I/O
// error of a writer or the log file, which ends the run.
class RunGlue {
public:
    // Takes the writers, creates (or truncates) the log file when the options name one, and
    // starts the run clock. Fails with the log file's error before anything is written.
    static platform::Result<RunGlue> open(ReportWriters writers, const TestOptions& options);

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
    RunGlue() = default;
    template <class Event>
    platform::Result<void> to_every_writer(const Event& event);

    ReportWriters writers_;
    std::unique_ptr<platform::OutputFile> log_;
    RunTally tally_;
    std::chrono::steady_clock::time_point start_;
};

// The log file's line for a result, line feed included:
// "ok name", "failed: M name <0.052s>", "ignored: reason name", ...
std::string log_line(const CompletedCase& completed);

// List mode: selects the cases as a run would and lists them through `writer`, counting them in
// a ListTally and writing "test name" lines to the log file when the options name one.
platform::Result<void> list_tests(const TestOptions& options, const std::vector<CaseEntry>& table,
                                  ReportWriter& writer);

}  // namespace caserun
