// The log file (--logfile): one plain line per listed case or case result.
#include "caserun/run/report/writers/log_file_report.hpp"

#include <cmath>
#include <utility>

#include "caserun/platform/files/files.hpp"
#include "caserun/run/report/time_text.hpp"

namespace caserun {
namespace {

// Gives the words that come before the case's name in log_line. Each kind named in the switch
// returns directly, a message or ignore reason following its word after a colon.
std::string result_text(const CompletedCase& completed) {
    const CaseResult& result = completed.result;
    switch (result.kind) {
        case CaseResult::Kind::ok: return "ok";
        case CaseResult::Kind::failed: return "failed";
        case CaseResult::Kind::failed_with_message: return "failed: " + result.message;
        case CaseResult::Kind::ignored:
            if (completed.desc.ignore_message) return "ignored: " + *completed.desc.ignore_message;
            return "ignored";
        // Rounded to whole nanoseconds, halves away from zero: 1234.5 gives "bench: 1235 ns/iter".
        case CaseResult::Kind::bench: return "bench: " + std::to_string(std::llround(result.bench_ns)) + " ns/iter";
        case CaseResult::Kind::failed_time_limit: return "failed (time limit exceeded)";
    }
    // Reached only if kind holds a value the switch doesn't name, which is then logged as a
    // failure.
    return "failed";
}

// Each listed case or result is one write_all of a complete line, so nothing is held back and
// end_run has nothing to flush. A write error is returned from the very call that met it.
class LogFileReport final : public ReportWriter {
public:
    LogFileReport(platform::OutputFile file, bool timed) : file_(std::move(file)), timed_(timed) {}

    platform::Result<void> list_case(const CaseDescriptor& desc, std::string_view kind_word) override {
        return file_.write_all(std::string(kind_word) + " " + desc.name + "\n");
    }
    platform::Result<void> begin_run(std::size_t, std::optional<std::uint64_t>) override { return {}; }
    platform::Result<void> case_finished(const CompletedCase& completed) override {
        return file_.write_all(log_line(completed, timed_));
    }
    platform::Result<bool> end_run(const RunTally& tally) override { return tally.failed == 0; }

private:
    platform::OutputFile file_;
    bool timed_;
};

}  // namespace

std::string log_line(const CompletedCase& completed, bool timed) {
    std::string line = result_text(completed) + " " + completed.desc.name;
    // Three decimals, so a run of 1,250 ms adds " <1.250s>" after the name.
    if (timed && completed.run_time) line += " <" + fixed_seconds(*completed.run_time, 3) + ">";
    line += '\n';
    return line;
}

platform::Result<std::unique_ptr<ReportWriter>> open_log_file(const std::string& path, bool timed) {
    auto file = platform::OutputFile::create(path);
    if (!file) return file.error();
    // The open file moves into the report, which owns it from here on.
    return std::unique_ptr<ReportWriter>(std::make_unique<LogFileReport>(std::move(file).value(), timed));
}

}  // namespace caserun
