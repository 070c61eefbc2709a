// The command-line parser: the command line and the settings read, in the runner's order.
#include "caserun/run/options.hpp"

#include <utility>

#include "caserun/failure.hpp"
#include "caserun/run/command_line.hpp"
#include "caserun/run/help.hpp"
#include "caserun/run/options_from_flags.hpp"
#include "caserun/run/options_from_settings.hpp"

namespace caserun {
namespace {

// -Z: refused without the preview marker; only "unstable-options" enables the preview options.
std::variant<bool, ParseError> unstable_options(const CommandLine& line, const SettingReader& settings) {
    const auto z = line.value("Z");
    if (!z) return false;
    if (!text_setting(settings, kPreviewVar))
        return ParseError{"the option `Z` is only accepted on " + std::string(kPreviewChannel)};
    if (*z != "unstable-options") return ParseError{"Unrecognized option to `Z`"};
    return true;
}

void warn_of_logfile(const TestOptions& options, const std::function<void(std::string_view)>& out,
                     const std::function<void(std::string_view)>& err) {
    constexpr std::string_view kWarning = "warning: `--logfile` is deprecated";
    if (options.format == ReportFormat::json || options.format == ReportFormat::junit) {
        err(std::string(kWarning) + "\n");
    } else {
        out(kWarning);
    }
}

}  // namespace

ParseOutcome parse_options(const std::vector<std::string>& args, const SettingReader& settings,
                           const std::function<void(std::string_view)>& out,
                           const std::function<void(std::string_view)>& err) {
    auto read = read_command_line(args);
    if (auto* error = std::get_if<ParseError>(&read)) return std::move(*error);
    const CommandLine& line = std::get<CommandLine>(read);

    if (line.has("help")) {
        out(help_text(args.empty() ? std::string_view{} : std::string_view(args[0])));
        return HelpShown{};
    }

    const auto unstable = unstable_options(line, settings);
    if (auto* error = std::get_if<ParseError>(&unstable)) return std::move(*error);

    TestOptions options;
    // The settings come first: a malformed threshold or shuffle-seed setting ends the runner
    // before any value of the command line is judged (no preview-only flag can be refused by
    // then, since those settings are read only under -Z unstable-options).
    if (auto error = apply_settings(line, std::get<bool>(unstable), settings, options)) {
        if (error->report == SettingError::Report::ends_runner) fail(std::move(error->message));
        return ParseError{std::move(error->message)};
    }
    if (auto error = apply_flags(line, std::get<bool>(unstable), options)) return std::move(*error);

    if (options.logfile) warn_of_logfile(options, out, err);
    return options;
}

}  // namespace caserun
