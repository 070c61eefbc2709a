// Making the report writers of a listing or run: the console writer of the format, with the
// color decision, and the files beside it.
#include "caserun/run/report/report_factory.hpp"

#include "caserun/platform/console/console.hpp"
#include "caserun/run/terminal/color.hpp"
#include "caserun/run/report/writers/json_report.hpp"
#include "caserun/run/report/writers/junit_file.hpp"
#include "caserun/run/report/writers/junit_report.hpp"
#include "caserun/run/report/writers/log_file_report.hpp"
#include "caserun/run/report/writers/pretty_report.hpp"
#include "caserun/run/report/writers/terse_report.hpp"

namespace caserun {
namespace {

// Chooses and builds the report writers from the options: one for the console and up to two for
// files. Both console entry points settle the color first and pass it to make_writer, which picks
// the writer by format and moves the output into it. Files are opened separately, and their order
// in the vector matters to whoever delivers the events. For a listing, the && here stops before
// color_enabled is called.
bool color_decision(const TestOptions& options, bool listing) {
    return !listing && color_enabled(options.color, options.nocapture, options.no_color, platform::stdout_is_terminal);
}

// The writer of the format, with the color already decided.
std::unique_ptr<ReportWriter> make_writer(const TestOptions& options, bool listing, std::size_t worker_count,
                                          bool color, std::unique_ptr<ReportOutput> out) {
    // Used by the pretty writer alone; the other formats take no worker count.
    const bool multiple_workers = worker_count > 1;
    const bool timed = options.time_options.has_value();
    switch (options.format) {
        case ReportFormat::terse: return make_terse_report(std::move(out), color, options.show_output);
        case ReportFormat::json: return make_json_report(std::move(out), options.show_output, timed, options.list_tags);
        case ReportFormat::junit:
            // A listing leaves the switch here with `out` not yet moved from, so the pretty writer
            // below can still take it.
            if (!listing) return make_junit_report(std::move(out), options.show_output, timed);
            break;
        case ReportFormat::pretty: break;
    }
    // Reached by the pretty format and by a junit listing. It gets the whole time options, where
    // json and junit get only whether they are set.
    return make_pretty_report(std::move(out), color, multiple_workers, options.show_output, options.time_options);
}

}  // namespace

std::unique_ptr<ReportWriter> make_report_writer(const TestOptions& options, bool listing, std::size_t worker_count,
                                                 std::unique_ptr<ReportOutput> out) {
    return make_writer(options, listing, worker_count, color_decision(options, listing), std::move(out));
}

std::unique_ptr<ReportWriter> make_stdout_report_writer(const TestOptions& options, bool listing,
                                                        std::size_t worker_count) {
    // Held in a variable because two choices depend on it: the writer's coloring and the kind of
    // output. Deciding them apart could pair a coloring writer with plain output.
    const bool color = color_decision(options, listing);
    return make_writer(options, listing, worker_count, color,
                       color ? make_stdout_output() : make_plain_stdout_output());
}

platform::Result<std::vector<std::unique_ptr<ReportWriter>>> open_report_files(const TestOptions& options,
                                                                               bool listing) {
    std::vector<std::unique_ptr<ReportWriter>> files;
    // The JUnit file first: its document goes into place before the console's end of the run.
    if (options.junit_file && !listing) {
        auto file = open_junit_file(*options.junit_file, this_run_suite_info(), options.show_output);
        // An early return also destroys the writers already in the vector, so if the log file
        // fails, the JUnit writer opened before it goes too.
        if (!file) return file.error();
        files.push_back(std::move(file).value());
    }
    // Unlike the JUnit file, the log file is opened for a listing as well.
    if (options.logfile) {
        auto file = open_log_file(*options.logfile, options.time_options.has_value());
        if (!file) return file.error();
        files.push_back(std::move(file).value());
    }
    return files;
}

}  // namespace caserun
