// What the pretty and terse reports share: coloured words, the run start line, slow-case
// notices, the results blocks and the summary line.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "caserun/run/terminal/report_output.hpp"
#include "caserun/run/report/report_writer.hpp"

namespace caserun {

// Writes through a ReportOutput, flushing after every piece, and remembers the first I/O error:
// once a write has failed, later pieces are dropped and finish() returns that error.
class ConsoleText {
public:
    ConsoleText(ReportOutput& out, bool colour) : out_(out), colour_(colour) {}

    // Writes the text, then flushes.
    void text(std::string_view text);
    // On a terminal object with colour on: set the colour, write, reset, flush. Otherwise as
    // text().
    void word(std::string_view word, std::uint8_t colour);
    platform::Result<void> finish() const { return first_error_; }

private:
    void keep(platform::Result<void> result);

    ReportOutput& out_;
    bool colour_;
    platform::Result<void> first_error_;
};

// "\nrunning N test(s)[ (shuffle seed: S)]\n"
void write_run_start(ConsoleText& out, std::size_t count, std::optional<std::uint64_t> seed);
// "test NAME has been running for over S seconds\n", S the whole seconds of `after`.
void write_slow_notice(ConsoleText& out, const CaseDescriptor& desc, std::chrono::nanoseconds after);

// The block titled `title` over finished cases: the title, each case's captured output and note
// in arrival order (decoded lossily; a case with neither left out), the title again, then the
// names sorted by bytes.
void write_results_block(ConsoleText& out, std::string_view title, const std::vector<CompletedCase>& entries);

// "\ntest result: ok|FAILED. P passed; F failed; I ignored; M measured; X filtered out; finished
// in T.TTs\n\n", the word coloured.
void write_summary(ConsoleText& out, const RunTally& tally);

// A listing line: "NAME: KIND\n".
std::string listing_line(const CaseDescriptor& desc, std::string_view kind_word);

}  // namespace caserun
