// Making the report writer for a format, a listing or run, and the colour decision.
#include "caserun/run/report/report_factory.hpp"

#include "caserun/platform/console/console.hpp"
#include "caserun/run/terminal/colour.hpp"
#include "caserun/run/report/json_report.hpp"
#include "caserun/run/report/junit_report.hpp"
#include "caserun/run/report/pretty_report.hpp"
#include "caserun/run/report/terse_report.hpp"

namespace caserun {

std::unique_ptr<ReportWriter> make_report_writer(const TestOptions& options, bool listing, std::size_t worker_count,
                                                 std::unique_ptr<ReportOutput> out) {
    const bool colour = !listing && colour_enabled(options.color, options.nocapture, options.no_color,
                                                   platform::stdout_is_terminal);
    const bool multiple_workers = worker_count > 1;
    switch (options.format) {
        case ReportFormat::terse: return std::make_unique<TerseReport>(std::move(out), colour, options.show_output);
        case ReportFormat::json: return std::make_unique<JsonReport>(std::move(out), options.show_output);
        case ReportFormat::junit:
            if (!listing) return std::make_unique<JunitReport>(std::move(out), options.show_output);
            break;
        case ReportFormat::pretty: break;
    }
    return std::make_unique<PrettyReport>(std::move(out), colour, multiple_workers, options.show_output,
                                          options.time_options);
}

}  // namespace caserun
