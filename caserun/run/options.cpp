// The command-line parser: the command line and the settings read, in the runner's order.
#include "caserun/run/options.hpp"

#include <utility>

#include "caserun/run/command_line.hpp"
#include "caserun/run/help.hpp"
#include "caserun/run/option_table.hpp"

namespace caserun {
namespace {

void warn_of_logfile(const TestOptions& options, const std::function<void(std::string_view)>& out,
                     const std::function<void(std::string_view)>& err) {
    constexpr std::string_view kWarning = "warning: `--logfile` is deprecated";
    if (options.format == ReportFormat::json || options.format == ReportFormat::junit) {
        err(std::string(kWarning) + "\n");
    } else {
        out(kWarning);
    }
}

// The preview-only options given without -Z unstable-options: the first is refused.
std::optional<RunnerError> refuse_preview(const CommandLine& line) {
    for (const Option& option : option_table()) {
        if (!option.preview || !line.has(option.display_name())) continue;
        return error_line("The \"" + option.display_name() + "\" " + (option.arg == OptionArg::none ? "flag" : "option") +
                          " is only accepted on " + std::string(kPreviewChannel) + " with -Z unstable-options");
    }
    return std::nullopt;
}

// The settings first: a malformed threshold or shuffle-seed setting ends the runner before any
// value of the command line is judged (no preview-only flag can be refused by then, since those
// settings are read only under -Z unstable-options). Then the preview-only options, then the
// others.
std::optional<RunnerError> apply_rules(const Given& given, TestOptions& options) {
    for (const Option& option : option_table()) {
        if (!option.from_settings) continue;
        if (auto error = option.from_settings(given, options)) return error;
    }
    if (!given.unstable) {
        if (auto error = refuse_preview(given.line)) return error;
    }
    for (const bool preview : {true, false}) {
        for (const Option& option : option_table()) {
            if (option.preview != preview || !option.from_flags) continue;
            if (auto error = option.from_flags(given, options)) return error;
        }
    }
    return std::nullopt;
}

}  // namespace

ParseOutcome parse_options(const std::vector<std::string>& args, const SettingReader& settings,
                           const std::function<void(std::string_view)>& out,
                           const std::function<void(std::string_view)>& err) {
    auto read = read_command_line(args);
    if (auto* error = std::get_if<RunnerError>(&read)) return std::move(*error);
    const CommandLine& line = std::get<CommandLine>(read);

    if (line.has("help")) {
        out(help_text(args.empty() ? std::string_view{} : std::string_view(args[0])));
        return HelpShown{};
    }

    const auto unstable = preview_enabled(line, settings);
    if (auto* error = std::get_if<RunnerError>(&unstable)) return std::move(*error);

    TestOptions options;
    if (auto error = apply_rules(Given{line, settings, std::get<bool>(unstable)}, options)) return std::move(*error);

    if (options.logfile) warn_of_logfile(options, out, err);
    return options;
}

std::optional<RunnerError> apply_run_settings(const SettingReader& settings, TestOptions& options) {
    for (const Option& option : option_table()) {
        if (!option.at_run_start) continue;
        if (auto error = option.at_run_start(settings, options)) return error;
    }
    return std::nullopt;
}

}  // namespace caserun
