// The console glue: run and listing events to the report writer, the tallies and the log file.
#include "caserun/run/console_glue.hpp"

#include <cmath>
#include <utility>
#include <variant>

#include "caserun/run/selection.hpp"
#include "caserun/run/report/time_text.hpp"

namespace caserun {
namespace {

std::string result_text(const CompletedCase& completed) {
    const CaseResult& result = completed.result;
    switch (result.kind) {
        case CaseResult::Kind::ok: return "ok";
        case CaseResult::Kind::failed: return "failed";
        case CaseResult::Kind::failed_with_message: return "failed: " + result.message;
        case CaseResult::Kind::ignored:
            if (completed.desc.ignore_message) return "ignored: " + *completed.desc.ignore_message;
            return "ignored";
        case CaseResult::Kind::bench: return "bench: " + std::to_string(std::llround(result.bench_ns)) + " ns/iter";
        case CaseResult::Kind::failed_time_limit: return "failed (time limit exceeded)";
    }
    return "failed";
}

// The log file the options name, created or truncated; none when they name none.
platform::Result<std::unique_ptr<platform::OutputFile>> open_log(const TestOptions& options) {
    if (!options.logfile) return std::unique_ptr<platform::OutputFile>();
    auto file = platform::OutputFile::create(*options.logfile);
    if (!file) return file.error();
    return std::make_unique<platform::OutputFile>(std::move(file).value());
}

}  // namespace

std::string log_line(const CompletedCase& completed) {
    std::string line = result_text(completed) + " " + completed.desc.name;
    if (completed.exec_time) line += " <" + fixed_seconds(*completed.exec_time, 3) + ">";
    line += '\n';
    return line;
}

platform::Result<RunGlue> RunGlue::open(ReportWriters writers, const TestOptions& options) {
    RunGlue glue;
    glue.writers_ = std::move(writers);
    auto log = open_log(options);
    if (!log) return log.error();
    glue.log_ = std::move(log).value();
    glue.start_ = std::chrono::steady_clock::now();
    return glue;
}

template <class Event>
platform::Result<void> RunGlue::to_every_writer(const Event& event) {
    for (const auto& writer : writers_) {
        if (auto written = event(*writer); !written) return written;
    }
    return {};
}

platform::Result<void> RunGlue::run_started(std::size_t count, std::optional<std::uint64_t> seed) {
    tally_.total = count;
    return to_every_writer([&](ReportWriter& writer) { return writer.begin_run(count, seed); });
}

platform::Result<void> RunGlue::case_started(const CaseDescriptor& desc) {
    return to_every_writer([&](ReportWriter& writer) { return writer.case_started(desc); });
}

platform::Result<void> RunGlue::case_slow(const CaseDescriptor& desc, std::chrono::nanoseconds after) {
    return to_every_writer([&](ReportWriter& writer) { return writer.case_slow(desc, after); });
}

platform::Result<void> RunGlue::case_finished(CompletedCase completed) {
    if (log_) {
        if (auto written = log_->write_all(log_line(completed)); !written) return written;
    }
    if (auto written = to_every_writer([&](ReportWriter& writer) { return writer.case_finished(completed); }); !written)
        return written;
    tally_.record(std::move(completed));
    return {};
}

platform::Result<bool> RunGlue::finish() {
    tally_.elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_);
    bool passed = true;
    for (auto& writer : writers_) {
        auto verdict = writer->end_run(tally_);
        if (!verdict) return verdict;
        passed = verdict.value() && passed;
    }
    return passed;
}

platform::Result<void> list_tests(const TestOptions& options, const std::vector<CaseEntry>& table,
                                  ReportWriter& writer) {
    auto log = open_log(options);
    if (!log) return log.error();
    const std::unique_ptr<platform::OutputFile> log_file = std::move(log).value();
    ListTally tally;

    if (auto written = writer.begin_listing(); !written) return written;
    for (const CaseEntry& entry : select_cases(table, options)) {
        const bool bench = std::holds_alternative<BenchFunction>(entry.function);
        const std::string_view kind_word = bench ? "benchmark" : "test";
        ++(bench ? tally.benchmarks : tally.cases);
        if (entry.desc.ignore) ++tally.ignored;
        if (auto written = writer.list_case(entry.desc, kind_word); !written) return written;
        if (log_file) {
            const std::string line = std::string(kind_word) + " " + entry.desc.name + "\n";
            if (auto written = log_file->write_all(line); !written) return written;
        }
    }
    return writer.end_listing(tally);
}

}  // namespace caserun
