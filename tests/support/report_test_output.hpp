// A string-backed report output for writer tests, and a driver that plays a run to a writer.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/golden_file.hpp"
#include "caserun/run/terminal/report_output.hpp"
#include "caserun/run/report/report_writer.hpp"

namespace report_test {

// Records writes; as a terminal object it shows colors as "{N}" and resets as "{/}". Fails
// every write from the `fail_from`-th on (counting from 0) with BrokenPipe.
class StringOutput final : public caserun::ReportOutput {
public:
    explicit StringOutput(bool terminal = true) : terminal_(terminal) {}

    caserun::platform::Result<void> write(std::string_view text) override {
        if (writes_++ >= fail_from) return caserun::platform::IoError::simple(caserun::platform::ErrorKind::BrokenPipe);
        text_ += text;
        return {};
    }
    caserun::platform::Result<void> flush() override {
        ++flushes;
        return {};
    }
    bool is_terminal_object() const override { return terminal_; }
    caserun::platform::Result<void> set_foreground(std::uint8_t color) override {
        text_ += "{" + std::to_string(color) + "}";
        return {};
    }
    caserun::platform::Result<void> reset_colours() override {
        text_ += "{/}";
        return {};
    }

    const std::string& text() const { return text_; }
    std::size_t writes() const { return writes_; }
    std::size_t fail_from = SIZE_MAX;
    std::size_t flushes = 0;

private:
    bool terminal_;
    std::size_t writes_ = 0;
    std::string text_;
};

// A string literal's bytes, NUL bytes included.
template <std::size_t N>
std::string bytes(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

inline caserun::CaseDescriptor integration_case(std::string name) {
    caserun::CaseDescriptor desc;
    desc.name = std::move(name);
    desc.kind = caserun::CaseKind::integration;
    desc.source_path = "tests\\auto_pick_integration";
    desc.start_line = 140;
    desc.start_col = 4;
    desc.end_line = 140;
    desc.end_col = 36;
    return desc;
}

inline caserun::CompletedCase completed(const caserun::CaseDescriptor& desc, caserun::CaseResult::Kind kind,
                                       std::string captured = {},
                                       std::optional<std::chrono::nanoseconds> run_time = std::nullopt,
                                       std::string message = {}) {
    caserun::CompletedCase result;
    result.desc = desc;
    result.result.kind = kind;
    result.result.message = std::move(message);
    result.captured_output = std::move(captured);
    result.run_time = run_time;
    return result;
}

// A run as the console glue delivers it: results in arrival order, with one worker each case
// starts just before it finishes, with several every case starts first.
struct RunScript {
    std::vector<caserun::CompletedCase> results;
    bool multiple_workers = false;
    std::optional<std::uint64_t> seed;
    std::size_t filtered_out = 0;
    std::chrono::nanoseconds elapsed = std::chrono::milliseconds(2410);
};

// Plays the run to the writer, keeping the tally as the glue does; returns the verdict.
inline bool play(caserun::ReportWriter& writer, const RunScript& run) {
    caserun::RunTally tally;
    tally.show_output = true;  // the writer decides whether it shows the passes
    tally.filtered_out = run.filtered_out;
    tally.total = run.results.size();
    EXPECT_TRUE(writer.begin_run(tally.total, run.seed).ok());
    if (run.multiple_workers) {
        for (const auto& result : run.results) EXPECT_TRUE(writer.case_started(result.desc).ok());
    }
    for (const auto& result : run.results) {
        if (!run.multiple_workers) {
            EXPECT_TRUE(writer.case_started(result.desc).ok());
        }
        EXPECT_TRUE(writer.case_finished(result).ok());
        tally.record(result);
    }
    tally.elapsed = run.elapsed;
    const auto verdict = writer.end_run(tally);
    EXPECT_TRUE(verdict.ok());
    return verdict.ok() && verdict.value();
}

// Compares with tests/golden/reports/<name>.
inline void expect_golden(const std::string& name, const std::string& actual) {
    golden::expect_file(std::string(GOLDEN_DIR) + "/reports/" + name, actual);
}

inline // Lists `cases` plain cases to the writer, with `benchmarks` benchmarks counted at the end.
void list(caserun::ReportWriter& writer, std::size_t cases, std::size_t benchmarks) {
    EXPECT_TRUE(writer.begin_listing().ok());
    for (std::size_t i = 0; i < cases; ++i)
        EXPECT_TRUE(writer.list_case(integration_case("case_" + std::to_string(i)), "test").ok());
    caserun::ListTally tally;
    tally.cases = cases;
    tally.benchmarks = benchmarks;
    EXPECT_TRUE(writer.end_listing(tally).ok());
}

}  // namespace report_test
