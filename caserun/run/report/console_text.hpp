// What the pretty and terse reports share: colored words, the run start line, slow-case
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

// The pieces one report event writes through a ReportOutput, and the first I/O error: once a
// write has failed, later pieces are dropped and finish() returns that error. Plain text is
// gathered and goes out in one write when the event ends (or before a colored word), then the
// output is flushed: an event's bytes appear at once, whole, with one system call instead of one
// a piece, which is what a run of thousands of cases spends its time on otherwise.
class ConsoleText {
public:
    ConsoleText(ReportOutput& out, bool color) : out_(out), color_(color) {}

    void text(std::string_view text);
    // On a terminal object with color on: set the color, write, reset. Otherwise as text().
    void word(std::string_view word, std::uint8_t color);
    // Writes what is gathered and flushes; the first error of the event, if any.
    platform::Result<void> finish();

private:
    void keep(platform::Result<void> result);
    void write_gathered();

    ReportOutput& out_;
    bool color_;
    std::string gathered_;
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
// in T.TTs\n\n", the word colored; "; N flaky" follows "filtered out" when cases were flaky.
void write_summary(ConsoleText& out, const RunTally& tally);

// A listing line: "NAME: KIND\n".
std::string listing_line(const CaseDescriptor& desc, std::string_view kind_word);

// The lines of a listing, gathered and written in blocks: a listing is read when it is whole, and
// a write per line of thousands costs more than the listing itself. add() writes when a block is
// full; finish() writes the rest and flushes. Both return the error of a write that failed.
class ListingText {
public:
    explicit ListingText(ReportOutput& out) : out_(out) {}
    platform::Result<void> add(std::string_view text);
    platform::Result<void> finish();

private:
    ReportOutput& out_;
    std::string gathered_;
};

}  // namespace caserun
