// A report writer for tests: records every event it receives as a line of text.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "caserun/run/report/report_writer.hpp"

namespace testing_support {

// Turns the calls a ReportWriter receives into lines of text in a shared Recording, which a test
// can still read after the writer is destroyed. Each callback builds its line and hands it to
// note(), which counts the call and either appends the line or returns an error. case_slow,
// case_finished and end_run store their argument before calling note(), so that value is kept even
// when the call is made to fail.
inline std::string kind_text(caserun::CaseResult::Kind kind) {
    using Kind = caserun::CaseResult::Kind;
    switch (kind) {
        case Kind::ok: return "ok";
        case Kind::failed: return "failed";
        case Kind::failed_with_message: return "failed_with_message";
        case Kind::ignored: return "ignored";
        case Kind::bench: return "bench";
        case Kind::failed_time_limit: return "failed_time_limit";
    }
    return "?";
}

// What a RecordingWriter saw; shared, since the glue owns the writer itself.
struct Recording {
    std::vector<std::string> events;             // "begin 3 seed=-", "start a", "finish a ok", ...
    std::vector<caserun::CompletedCase> results;  // every case_finished, in order
    std::optional<caserun::RunTally> final_tally; // as end_run saw it
    std::chrono::nanoseconds slow_after{0};      // as the last case_slow gave it
    int fail_on_call = -1;                       // the call (counting from 0) that fails, or -1
    // Counts the failed call too, so it can be one more than the size of events.
    int calls = 0;
};

class RecordingWriter final : public caserun::ReportWriter {
public:
    explicit RecordingWriter(std::shared_ptr<Recording> recording) : rec_(std::move(recording)) {}

    caserun::platform::Result<void> begin_listing() override { return note("listing"); }
    caserun::platform::Result<void> list_case(const caserun::CaseDescriptor& desc, std::string_view kind_word) override {
        return note("list " + desc.name + " " + std::string(kind_word));
    }
    caserun::platform::Result<void> end_listing(const caserun::ListTally& tally) override {
        // Three cases, one benchmark and nothing ignored give "end listing 3/1/0".
        return note("end listing " + std::to_string(tally.cases) + "/" + std::to_string(tally.benchmarks) + "/" +
                    std::to_string(tally.ignored));
    }
    caserun::platform::Result<void> begin_run(std::size_t count, std::optional<std::uint64_t> seed) override {
        // The dash keeps a run without a seed apart from one seeded with 0, which reads "seed=0".
        return note("begin " + std::to_string(count) + " seed=" + (seed ? std::to_string(*seed) : "-"));
    }
    caserun::platform::Result<void> case_started(const caserun::CaseDescriptor& desc) override {
        return note("start " + desc.name);
    }
    caserun::platform::Result<void> case_slow(const caserun::CaseDescriptor& desc, std::chrono::nanoseconds after) override {
        rec_->slow_after = after;
        return note("slow " + desc.name);
    }
    caserun::platform::Result<void> case_finished(const caserun::CompletedCase& completed) override {
        rec_->results.push_back(completed);
        return note("finish " + completed.desc.name + " " + kind_text(completed.result.kind));
    }
    caserun::platform::Result<bool> end_run(const caserun::RunTally& tally) override {
        rec_->final_tally = tally;
        // A failed note() goes out as an error, not as a false verdict; the tally is already
        // stored by then.
        if (auto noted = note("end"); !noted) return noted.error();
        return tally.failed == 0;
    }

private:
    caserun::platform::Result<void> note(std::string event) {
        // The count rises on every call, so at most one fails: with fail_on_call at 2, calls 0 and
        // 1 are recorded, the third returns BrokenPipe and leaves no line, and later calls are
        // recorded again. The default -1 matches nothing, as the count starts at 0.
        if (rec_->calls++ == rec_->fail_on_call) return caserun::platform::IoError::simple(caserun::platform::ErrorKind::BrokenPipe);
        rec_->events.push_back(std::move(event));
        return {};
    }

    std::shared_ptr<Recording> rec_;
};

}  // namespace testing_support
