// The fan-out of a listing's or run's events to its report writers, and the tallies.
#include "caserun/run/report_fan_out.hpp"

#include <utility>
#include <variant>

#include "caserun/run/selection.hpp"

namespace caserun {

// Turns each event into a small lambda that to_every_writer applies to one writer after another.
// The constructor starts the clock that finish reads, so the elapsed time also covers whatever is
// done between construction and the first case. Counts build up in the two tallies as events pass
// through, and the writers receive them with the closing event. list_tests drives the listing
// half: begin_listing, one list_case per selected entry, then end_listing.
ReportFanOut::ReportFanOut(std::unique_ptr<ReportWriter> console, std::vector<std::unique_ptr<ReportWriter>> files,
                           bool show_output)
    : console_(std::move(console)), files_(std::move(files)), start_(std::chrono::steady_clock::now()) {
    tally_.show_output = show_output;
}

// The result is the console's alone. A file's error is only stored, and callers that end a listing
// or run must ask file_error for it.
template <class Event>
platform::Result<void> ReportFanOut::to_every_writer(const Event& event) {
    for (auto& file : files_) {
        if (!file) continue;
        if (auto written = event(*file); !written) {
            // Keeps the first error; when a second file fails later, its error is dropped but its
            // writer is still destroyed.
            if (!file_error_) file_error_ = written.error();
            // Destroyed now: a file writer leaves nothing half-made behind (the JUnit file removes
            // its temporary file).
            file.reset();
        }
    }
    return event(*console_);
}

platform::Result<void> ReportFanOut::file_error() const {
    if (file_error_) return *file_error_;
    return {};
}

platform::Result<void> ReportFanOut::begin_listing() {
    return to_every_writer([&](ReportWriter& writer) { return writer.begin_listing(); });
}

platform::Result<void> ReportFanOut::list_case(const CaseDescriptor& desc, std::string_view kind_word) {
    // The conditional picks the counter to increment. Any word other than "benchmark" counts as a
    // case.
    ++(kind_word == "benchmark" ? list_tally_.benchmarks : list_tally_.cases);
    // An ignored entry is counted here in addition to its own kind, so the ignored count is not a
    // separate share of the total.
    if (desc.ignore) ++list_tally_.ignored;
    return to_every_writer([&](ReportWriter& writer) { return writer.list_case(desc, kind_word); });
}

platform::Result<void> ReportFanOut::end_listing() {
    // A console error takes precedence here; a stored file error is returned only when the console
    // ended well.
    if (auto written = to_every_writer([&](ReportWriter& writer) { return writer.end_listing(list_tally_); }); !written)
        return written;
    return file_error();
}

platform::Result<void> ReportFanOut::run_started(std::size_t count, std::optional<std::uint64_t> seed) {
    tally_.total = count;
    // Most cases pass: the list is made once, not regrown (and copied) case by case.
    if (tally_.show_output) tally_.passes.reserve(count);
    return to_every_writer([&](ReportWriter& writer) { return writer.begin_run(count, seed); });
}

platform::Result<void> ReportFanOut::case_started(const CaseDescriptor& desc) {
    return to_every_writer([&](ReportWriter& writer) { return writer.case_started(desc); });
}

platform::Result<void> ReportFanOut::case_slow(const CaseDescriptor& desc, std::chrono::nanoseconds after) {
    return to_every_writer([&](ReportWriter& writer) { return writer.case_slow(desc, after); });
}

platform::Result<void> ReportFanOut::case_finished(CompletedCase completed) {
    if (auto written = to_every_writer([&](ReportWriter& writer) { return writer.case_finished(completed); }); !written)
        return written;
    // Comes last because the move gives up the case the writers have just read. A case whose
    // console write failed is therefore not recorded.
    tally_.record(std::move(completed));
    return {};
}

platform::Result<bool> ReportFanOut::finish() {
    // Set before the writers end, since end_run receives the tally with this time in it.
    tally_.elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_);
    bool passed = true;
    // end_run answers a bool, while to_every_writer handles plain success or error, so the lambda
    // passes on the error and folds the verdict into passed.
    const auto ended = to_every_writer([&](ReportWriter& writer) -> platform::Result<void> {
        auto verdict = writer.end_run(tally_);
        if (!verdict) return verdict.error();
        // One false verdict makes the answer false for good. A file that failed earlier has no say
        // in it.
        passed = verdict.value() && passed;
        return {};
    });
    if (!ended) return ended.error();
    if (auto written = file_error(); !written) return written.error();
    return passed;
}

platform::Result<void> list_tests(const TestOptions& options, const std::vector<CaseEntry>& table,
                                  ReportFanOut& reports) {
    if (auto written = reports.begin_listing(); !written) return written;
    // The table's own entries, read in place; a descriptor is copied only when selection
    // changed its ignore flag.
    for (const std::size_t position : select_positions(table, options)) {
        const CaseEntry& entry = table[position];
        const bool bench = std::holds_alternative<BenchFunction>(entry.function);
        const bool ignore = ignored_after_selection(entry.desc, options);
        // Lives for one pass of the loop, so the descriptor handed to list_case may be gone once
        // the call returns.
        std::optional<CaseDescriptor> changed;
        if (ignore != entry.desc.ignore) {
            changed = entry.desc;
            changed->ignore = ignore;
        }
        if (auto written = reports.list_case(changed ? *changed : entry.desc, bench ? "benchmark" : "test"); !written)
            return written;
    }
    return reports.end_listing();
}

}  // namespace caserun
