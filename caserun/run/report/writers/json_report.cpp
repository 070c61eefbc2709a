// JsonReport: one JSON object per line for every listing and run event.
#include "caserun/run/report/writers/json_report.hpp"

#include <string>
#include <vector>

#include "caserun/platform/text/text.hpp"
#include "caserun/run/report/console_text.hpp"
#include "caserun/run/report/json_text.hpp"
#include "caserun/run/report/time_text.hpp"

namespace caserun {
namespace {

// Builds "{ "a": 1, "b": "x" }\n" member by member. A line made with an output goes out in one
// write when it ends, or, should a text member make it long, in pieces as it grows: a large text
// is escaped a piece at a time, never copied whole.
class JsonLine {
public:
    // A line made without an output never spills: it grows in line_ whatever its length and is
    // taken with finish(). One made with an output is ended with send() instead, since parts of it
    // may already be written.
    JsonLine() = default;
    explicit JsonLine(ReportOutput& out) : out_(&out) {}

    // A fixed word of the format, written unchanged.
    JsonLine& word(std::string_view key, std::string_view value) { return raw(key, "\"" + std::string(value) + "\""); }
    // A text from the run, escaped; invalid UTF-8 becomes U+FFFD so that the line stays JSON.
    JsonLine& text(std::string_view key, std::string_view value) {
        // The value is decoded, then escaped in slices of at most kLong bytes, and the line is
        // written out whenever it has reached kLong. If the decoder passes on 150,000 plain ASCII
        // bytes as one piece, the slices are 65,536, 65,536 and 18,928 bytes: the first two each
        // cause a write, and the last waits for send().
        begin(key);
        line_ += '"';
        platform::LossyDecoder decoder;
        const auto escape = [&](std::string_view piece) {
            while (!piece.empty()) {
                const std::string_view part = piece.substr(0, kLong);
                append_json_escaped(line_, part);
                piece.remove_prefix(part.size());
                if (out_ && line_.size() >= kLong) spill();
            }
        };
        decoder.feed(value, escape);
        // Must come before the closing quote, so that anything the decoder still holds back at the
        // end of the value lands inside the string.
        decoder.finish(escape);
        line_ += '"';
        return *this;
    }
    JsonLine& number(std::string_view key, std::uint64_t value) { return raw(key, std::to_string(value)); }
    JsonLine& flag(std::string_view key, bool value) { return raw(key, value ? "true" : "false"); }
    // Texts from the run, as an array.
    JsonLine& texts(std::string_view key, const std::vector<std::string>& values) {
        std::string array = "[";
        for (const std::string& value : values) {
            // Only the opening bracket makes the size 1, so the first element gets no comma and
            // later ones do, even after an empty text, which adds its two quotes. No values give
            // [].
            if (array.size() > 1) array += ", ";
            array += "\"" + escape_json_text(platform::to_text_lossy(value)) + "\"";
        }
        return raw(key, array + "]");
    }
    JsonLine& seconds(std::string_view key, std::chrono::nanoseconds value) {
        return raw(key, shortest_decimal(to_seconds(value)));
    }
    std::string finish() const { return line_ + " }\n"; }
    // Ends the line on its output: the first error of its writes.
    platform::Result<void> send() {
        // Needs a line made with an output, as spill() writes through out_ unchecked.
        line_ += " }\n";
        spill();
        return error_;
    }

private:
    static constexpr std::size_t kLong = 64 * 1024;

    // The key is written unescaped, so it must be a plain literal. With started_ the first member
    // follows the brace directly and later ones a comma: { "type": "suite", "event": "ok" }.
    void begin(std::string_view key) {
        line_ += started_ ? ", \"" : " \"";
        started_ = true;
        line_ += key;
        line_ += "\": ";
    }
    // The value goes in exactly as given, so callers must pass finished JSON: a number, true or
    // false, a quoted word or an array.
    JsonLine& raw(std::string_view key, const std::string& value) {
        begin(key);
        line_ += value;
        return *this;
    }
    void spill() {
        // error_ converts to true while no write has failed. After a failure nothing more is
        // written and the first error is kept, but the line is still cleared, so a large text
        // doesn't pile up in memory.
        if (error_) error_ = out_->write(line_);
        line_.clear();
    }

    ReportOutput* out_ = nullptr;
    std::string line_ = "{";
    bool started_ = false;
    platform::Result<void> error_;
};

// A line of the suite's events: {"type": "suite", "event": EVENT, ...}.
JsonLine suite_line(std::string_view event) {
    // Returned unended and without an output, so that callers can append their own members before
    // finish().
    JsonLine line;
    line.word("type", "suite").word("event", event);
    return line;
}

// A case's start or slow-case line: {"type": "test", "event": EVENT, "name": NAME}.
std::string case_event_line(std::string_view event, const CaseDescriptor& desc) {
    return JsonLine().word("type", "test").word("event", event).text("name", desc.name).finish();
}

class JsonReport final : public ReportWriter {
public:
    JsonReport(std::unique_ptr<ReportOutput> out, bool show_output, bool timed, bool list_tags);

    platform::Result<void> begin_listing() override;
    platform::Result<void> list_case(const CaseDescriptor& desc, std::string_view kind_word) override;
    platform::Result<void> end_listing(const ListTally& tally) override;

    platform::Result<void> begin_run(std::size_t count, std::optional<std::uint64_t> seed) override;
    platform::Result<void> case_started(const CaseDescriptor& desc) override;
    platform::Result<void> case_slow(const CaseDescriptor& desc, std::chrono::nanoseconds after) override;
    platform::Result<void> case_finished(const CompletedCase& completed) override;
    platform::Result<bool> end_run(const RunTally& tally) override;

private:
    // Declared before listing_, which is built from *out_: members are initialized in declaration
    // order and destroyed in reverse.
    std::unique_ptr<ReportOutput> out_;
    // A listing's lines go out in blocks of whole lines, not a write each.
    ListingText listing_;
    bool show_output_;
    bool timed_;
    bool list_tags_;
};

JsonReport::JsonReport(std::unique_ptr<ReportOutput> out, bool show_output, bool timed, bool list_tags)
    : out_(std::move(out)), listing_(*out_), show_output_(show_output), timed_(timed), list_tags_(list_tags) {}

platform::Result<void> JsonReport::begin_listing() {
    // Goes through listing_ like the case lines, since a direct write to out_ could overtake lines
    // still held in a block.
    return listing_.add(suite_line("discovery").finish());
}

platform::Result<void> JsonReport::list_case(const CaseDescriptor& desc, std::string_view kind_word) {
    JsonLine line;
    // A case without an ignore message still gets the member, so each listed case has the same
    // members, tags aside.
    line.text("type", kind_word)
        .word("event", "discovered")
        .text("name", desc.name)
        .flag("ignore", desc.ignore)
        .text("ignore_message", desc.ignore_message.value_or(""))
        .text("source_path", desc.source_path)
        .number("start_line", desc.start_line)
        .number("start_col", desc.start_col)
        .number("end_line", desc.end_line)
        .number("end_col", desc.end_col);
    if (list_tags_) line.texts("tags", desc.tags);
    return listing_.add(line.finish());
}

platform::Result<void> JsonReport::end_listing(const ListTally& tally) {
    // The tally keeps benchmarks apart from cases, so total is their sum: 12 cases and 3
    // benchmarks give 15. If this line can't be added, its error is returned and the listing isn't
    // finished.
    if (auto added = listing_.add(suite_line("completed")
                                      .number("tests", tally.cases)
                                      .number("benchmarks", tally.benchmarks)
                                      .number("total", tally.cases + tally.benchmarks)
                                      .number("ignored", tally.ignored)
                                      .finish());
        !added)
        return added;
    return listing_.finish();
}

platform::Result<void> JsonReport::begin_run(std::size_t count, std::optional<std::uint64_t> seed) {
    JsonLine line = suite_line("started");
    line.number("test_count", count);
    // Left out entirely when the run has no seed.
    if (seed) line.number("shuffle_seed", *seed);
    return out_->write(line.finish());
}

platform::Result<void> JsonReport::case_started(const CaseDescriptor& desc) {
    return out_->write(case_event_line("started", desc));
}

platform::Result<void> JsonReport::case_slow(const CaseDescriptor& desc, std::chrono::nanoseconds) {
    // "timeout" here is only the slow notice, and the duration isn't reported. A case that ends by
    // exceeding its limit is told apart in case_finished, by "failed" with a reason.
    return out_->write(case_event_line("timeout", desc));
}

platform::Result<void> JsonReport::case_finished(const CompletedCase& completed) {
    const auto kind = completed.result.kind;
    // A benchmark counts as passed and is reported as "ok". A kind that is neither passed nor
    // ignored keeps the initial "failed", which covers all the failure kinds.
    const bool passed = kind == CaseResult::Kind::ok || kind == CaseResult::Kind::bench;
    std::string_view event = "failed";
    if (passed) event = "ok";
    else if (kind == CaseResult::Kind::ignored) event = "ignored";

    // Tied to the output, unlike the other events' lines, because captured output can be large and
    // then goes out in pieces.
    JsonLine line(*out_);
    line.word("type", "test").text("name", completed.desc.name).word("event", event);
    if (timed_ && completed.run_time) line.seconds("exec_time", *completed.run_time);
    // Reported only where retries were possible; an ignored case has no tries worth telling.
    if (completed.tries_allowed > 1 && kind != CaseResult::Kind::ignored) line.number("tries", completed.tries());
    // Anything not passed shows its output regardless of show_output_; empty output adds no
    // member.
    if (!completed.captured_output.empty() && (show_output_ || !passed))
        line.text("stdout", completed.captured_output);
    // This and the next condition test different kinds, so a line has at most one "message"
    // member.
    if (kind == CaseResult::Kind::failed_with_message) line.text("message", completed.result.message);
    if (kind == CaseResult::Kind::ignored && completed.desc.ignore_message)
        line.text("message", *completed.desc.ignore_message);
    if (kind == CaseResult::Kind::failed_time_limit) line.word("reason", "time limit exceeded");
    return line.send();
}

platform::Result<bool> JsonReport::end_run(const RunTally& tally) {
    // Ignored cases don't affect the verdict. exec_time is the whole run's elapsed time and is
    // written whether or not timed_ is set.
    auto written = out_->write(suite_line(tally.failed == 0 ? "ok" : "failed")
                                   .number("passed", tally.passed)
                                   .number("failed", tally.failed)
                                   .number("ignored", tally.ignored)
                                   .number("measured", tally.measured)
                                   .number("filtered_out", tally.filtered_out)
                                   .seconds("exec_time", tally.elapsed)
                                   .finish());
    // A write error takes precedence over the verdict: the caller gets the error, not false.
    if (!written) return written.error();
    return tally.failed == 0;
}

}  // namespace

std::unique_ptr<ReportWriter> make_json_report(std::unique_ptr<ReportOutput> out, bool show_output, bool timed,
                                               bool list_tags) {
    return std::make_unique<JsonReport>(std::move(out), show_output, timed, list_tags);
}

}  // namespace caserun
