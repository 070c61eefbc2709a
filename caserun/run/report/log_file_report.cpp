// The log file (--logfile): one plain line per listed case or case result.
#include "caserun/run/report/log_file_report.hpp"

#include <cmath>
#include <utility>

#include "caserun/platform/files/files.hpp"
#include "caserun/run/report/time_text.hpp"

namespace caserun {
namespace {

// Writes each listed or finished case to a file as one line, as soon as its event arrives.
// open_log_file creates the file and moves it into the writer, which then owns it. A result line
// is built by log_line from the outcome's text, the case's name and, when measured, its time. The
// start of a run writes nothing, and its end only answers from the tally.
std::string result_text(const CompletedCase& completed) {
    const CaseResult& result = completed.result;
    switch (result.kind) {
        case CaseResult::Kind::ok: return "ok";
        case CaseResult::Kind::failed: return "failed";
        case CaseResult::Kind::failed_with_message: return "failed: " + result.message;
        case CaseResult::Kind::ignored:
            // The reason comes from the case's descriptor, not from the result's message.
            if (completed.desc.ignore_message) return "ignored: " + *completed.desc.ignore_message;
            return "ignored";
        // llround takes halves away from zero: 12.5 is written as 13.
        case CaseResult::Kind::bench: return "bench: " + std::to_string(std::llround(result.bench_ns)) + " ns/iter";
        case CaseResult::Kind::failed_time_limit: return "failed (time limit exceeded)";
    }
    return "failed";
}

// Holds no state but the file. Each case is one write_all whose result is returned as it is, so a
// failed write surfaces at the case it belongs to.
class LogFileReport final : public ReportWriter {
public:
    explicit LogFileReport(platform::OutputFile file) : file_(std::move(file)) {}

    platform::Result<void> list_case(const CaseDescriptor& desc, std::string_view kind_word) override {
        return file_.write_all(std::string(kind_word) + " " + desc.name + "\n");
    }
    platform::Result<void> begin_run(std::size_t, std::optional<std::uint64_t>) override { return {}; }
    platform::Result<void> case_finished(const CompletedCase& completed) override {
        return file_.write_all(log_line(completed));
    }
    platform::Result<bool> end_run(const RunTally& tally) override { return tally.failed == 0; }

private:
    platform::OutputFile file_;
};

}  // namespace

std::string log_line(const CompletedCase& completed) {
    std::string line = result_text(completed) + " " + completed.desc.name;
    // With an exec_time of 52 ms a passing case reads "ok name <0.052s>"; without one the line
    // ends after the name.
    if (completed.exec_time) line += " <" + fixed_seconds(*completed.exec_time, 3) + ">";
    line += '\n';
    return line;
}

platform::Result<std::unique_ptr<ReportWriter>> open_log_file(const std::string& path) {
    auto file = platform::OutputFile::create(path);
    if (!file) return file.error();
    return std::unique_ptr<ReportWriter>(std::make_unique<LogFileReport>(std::move(file).value()));
}

}  // namespace caserun
