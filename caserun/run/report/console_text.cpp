// What the pretty and terse reports share: colored words, the run start line, slow-case
// notices, the results blocks and the summary line.
#include "caserun/run/report/console_text.hpp"

#include <algorithm>

#include "caserun/platform/text/text.hpp"
#include "caserun/run/report/time_text.hpp"

namespace caserun {

// first_error_ converts to true while nothing has failed, so the condition reads "good so far, and
// this one failed". Later failures do not replace the first.
void ConsoleText::keep(platform::Result<void> result) {
    if (first_error_ && !result) first_error_ = std::move(result);
}

// Clears the text even when it was not written, so nothing piles up after a failure.
void ConsoleText::write_gathered() {
    if (first_error_ && !gathered_.empty()) keep(out_.write(gathered_));
    gathered_.clear();
}

void ConsoleText::text(std::string_view text) {
    if (!first_error_) return;
    // A large piece (a long captured output) goes out as it is, without a copy, and what is
    // gathered never grows large either.
    constexpr std::size_t kLarge = 64 * 1024;
    if (text.size() < kLarge) {
        gathered_ += text;
        // Checked after the append: 60000 bytes gathered plus a piece of 10000 make 70000, over
        // the limit of 65536, and go out together.
        if (gathered_.size() >= kLarge) write_gathered();
        return;
    }
    // What was gathered earlier has to go out before the large piece, or the output would be out
    // of order.
    write_gathered();
    if (first_error_) keep(out_.write(text));
}

void ConsoleText::word(std::string_view word, std::uint8_t color) {
    if (!first_error_) return;
    if (!color_ || !out_.is_terminal_object()) {
        text(word);
        return;
    }
    // Earlier plain text must leave before the color is set, or it would be written after the
    // change and take the word's color.
    write_gathered();
    if (first_error_) keep(out_.set_foreground(color));
    if (first_error_) keep(out_.write(word));
    if (first_error_) keep(out_.reset_colours());
}

// Flushes only if every write succeeded. The error is kept after the return, so an object that has
// failed goes on dropping text.
platform::Result<void> ConsoleText::finish() {
    write_gathered();
    if (first_error_) keep(out_.flush());
    return first_error_;
}

void write_run_start(ConsoleText& out, std::size_t count, std::optional<std::uint64_t> seed) {
    // Only a count of 1 is singular; an empty run prints "running 0 tests".
    std::string line = "\nrunning " + std::to_string(count) + (count == 1 ? " test" : " tests");
    if (seed) line += " (shuffle seed: " + std::to_string(*seed) + ")";
    out.text(line + "\n");
}

void write_slow_notice(ConsoleText& out, const CaseDescriptor& desc, std::chrono::nanoseconds after) {
    // The cast drops the fraction: 60.9 seconds are shown as 60.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(after).count();
    out.text("test " + desc.name + " has been running for over " + std::to_string(seconds) + " seconds\n");
}

void write_results_block(ConsoleText& out, std::string_view title, const std::vector<CompletedCase>& entries) {
    const std::string title_line = "\n" + std::string(title) + ":\n";
    out.text(title_line);

    // Piece by piece: a captured output can be large, and text goes out without a copy of it.
    const auto shows_output = [](const CompletedCase& entry) {
        return !entry.captured_output.empty() || !entry.note().empty();
    };
    // The blank line after the title appears only if at least one case has something to show;
    // otherwise the second title follows directly.
    if (std::any_of(entries.begin(), entries.end(), shows_output)) out.text("\n");
    for (const CompletedCase& entry : entries) {
        if (!shows_output(entry)) continue;
        out.text("---- " + entry.desc.name + " stdout ----\n");
        // Each case gets its own decoder, so an unfinished character at the end of one output
        // cannot run into the next. finish() has to come before the note, as it ends the captured
        // text.
        platform::LossyDecoder decoder;
        const auto text = [&](std::string_view piece) { out.text(piece); };
        decoder.feed(entry.captured_output, text);
        decoder.finish(text);
        if (const std::string note = entry.note(); !note.empty()) out.text(note);
        out.text("\n");
    }

    out.text(title_line);
    // The views point into `entries`, which outlives them, so sorting moves no strings and leaves
    // the arrival order alone. By bytes, `case10` comes before `case2`.
    std::vector<std::string_view> names;
    for (const CompletedCase& entry : entries) names.push_back(entry.desc.name);
    std::sort(names.begin(), names.end());
    std::string list;
    for (const auto name : names) list += "    " + std::string(name) + "\n";
    if (!list.empty()) out.text(list);
}

void write_summary(ConsoleText& out, const RunTally& tally) {
    out.text("\ntest result: ");
    // The failed count alone decides the word: a run with no cases, or with flaky ones and no
    // failure, is ok.
    if (tally.failed == 0) out.word("ok", kGreen);
    else out.word("FAILED", kRed);
    out.text(". " + std::to_string(tally.passed) + " passed; " + std::to_string(tally.failed) + " failed; " +
             std::to_string(tally.ignored) + " ignored; " + std::to_string(tally.measured) + " measured; " +
             std::to_string(tally.filtered_out) + " filtered out");
    if (tally.flaky > 0) out.text("; " + std::to_string(tally.flaky) + " flaky");
    out.text("; finished in " + fixed_seconds(tally.elapsed, 2));
    out.text("\n\n");
}

std::string listing_line(const CaseDescriptor& desc, std::string_view kind_word) {
    return desc.name + ": " + std::string(kind_word) + "\n";
}

// Returns success without writing until 65536 bytes are gathered. A failed block is dropped, not
// retried, and its error is returned only from this call, so the caller has to check each result.
platform::Result<void> ListingText::add(std::string_view text) {
    constexpr std::size_t kBlock = 64 * 1024;
    gathered_ += text;
    if (gathered_.size() < kBlock) return {};
    auto written = out_.write(gathered_);
    gathered_.clear();
    return written;
}

// An empty remainder is not written, but the output is still flushed; after a failed write the
// flush is skipped and that error returned.
platform::Result<void> ListingText::finish() {
    if (!gathered_.empty()) {
        auto written = out_.write(gathered_);
        gathered_.clear();
        if (!written) return written;
    }
    return out_.flush();
}

}  // namespace caserun
