// The options the command line gives: its flags and values judged in the runner's order.
#include "caserun/run/options_from_flags.hpp"

#include <limits>
#include <string>
#include <string_view>

#include "caserun/decimal.hpp"

namespace caserun {
namespace {

// Only builds the message, leaving the caller to decide whether to refuse. `what` is the quoted
// name with its kind, so json gives: The "json" format is only accepted on the preview channel's
// name with -Z unstable-options.
ParseError unstable_refusal(std::string_view what) {
    return ParseError{std::string(what) + " is only accepted on " + std::string(kPreviewChannel) +
                      " with -Z unstable-options"};
}

// Judges all five flags before it writes a field, so a refusal here leaves `options` untouched.
std::optional<ParseError> read_preview_flags(const CommandLine& line, bool unstable, TestOptions& options) {
    constexpr OptionName kPreviewFlags[] = {"force-run-in-process", "exclude-should-panic", "fail-fast",
                                            "report-time", "ensure-time"};
    // The array's order picks the flag that is named: with both --ensure-time and --fail-fast
    // given, the message is about fail-fast.
    for (const OptionName flag : kPreviewFlags) {
        if (line.has(flag) && !unstable)
            return unstable_refusal("The \"" + std::string(kOptionTable[flag.index].long_name) + "\" flag");
    }
    options.force_run_in_process = line.has("force-run-in-process");
    options.exclude_should_panic = line.has("exclude-should-panic");
    options.fail_fast = line.has("fail-fast");
    if (line.has("report-time") || line.has("ensure-time")) {
        // Starts from the thresholds already in `options`, if there are any, so that only
        // error_on_excess is changed. With --report-time alone it becomes false; with
        // --ensure-time, alone or beside it, true.
        TimeOptions time = options.time_options.value_or(TimeOptions{});
        time.error_on_excess = line.has("ensure-time");
        options.time_options = time;
    }
    return std::nullopt;
}

// An absent flag or seed writes nothing, so what `options` already holds for it stays. A seed
// alone is stored without turning shuffling on.
std::optional<ParseError> read_shuffle(const CommandLine& line, bool unstable, TestOptions& options) {
    if (line.has("shuffle")) {
        if (!unstable) return unstable_refusal("The \"shuffle\" flag");
        options.shuffle = true;
    }
    if (const auto seed = line.value("shuffle-seed")) {
        if (!unstable) return unstable_refusal("The \"shuffle-seed\" option");
        const ParsedDecimal parsed = parse_decimal(*seed);
        if (!parsed.value)
            return ParseError{"argument for --shuffle-seed must be a number (error: " + std::string(parsed.reason()) + ")"};
        options.shuffle_seed = parsed.value;
    }
    return std::nullopt;
}

// Without the option, test_threads is left as it was. Text that does not parse, zero and a number
// too large each end in an error, so a stored count is at least 1.
std::optional<ParseError> read_test_threads(const CommandLine& line, TestOptions& options) {
    const auto threads = line.value("test-threads");
    if (!threads) return std::nullopt;
    const std::string number = "argument for --test-threads must be a number > 0 (error: ";
    const ParsedDecimal parsed = parse_decimal(*threads);
    if (!parsed.value) return ParseError{number + std::string(parsed.reason()) + ")"};
    if (*parsed.value == 0) return ParseError{"argument for --test-threads must not be 0"};
    // Must come before the cast: where size_t has 32 bits, 4294967296 would be cut to 0.
    if (*parsed.value > std::numeric_limits<std::size_t>::max())
        return ParseError{number + "number too large to fit in target type)"};
    options.test_threads = static_cast<std::size_t>(*parsed.value);
    return std::nullopt;
}

// The words are matched exactly, case included: `Always` is an error. An absent option leaves the
// color as it was.
std::optional<ParseError> read_color(const CommandLine& line, TestOptions& options) {
    const auto color = line.value("color");
    if (!color) return std::nullopt;
    if (*color == "auto") options.color = ColorChoice::auto_;
    else if (*color == "always") options.color = ColorChoice::always;
    else if (*color == "never") options.color = ColorChoice::never;
    else return ParseError{"argument for --color must be auto, always, or never (was " + *color + ")"};
    return std::nullopt;
}

std::optional<ParseError> read_format(const CommandLine& line, bool unstable, TestOptions& options) {
    const auto format = line.value("format");
    // --quiet counts only when no format is named: `--quiet --format pretty` stays pretty.
    if (!format) {
        options.format = line.has("quiet") ? ReportFormat::terse : ReportFormat::pretty;
    } else if (*format == "pretty") {
        options.format = ReportFormat::pretty;
    } else if (*format == "terse") {
        options.format = ReportFormat::terse;
    } else if (*format == "json" || *format == "junit") {
        if (!unstable) return unstable_refusal("The \"" + *format + "\" format");
        options.format = *format == "json" ? ReportFormat::json : ReportFormat::junit;
    } else {
        return ParseError{"argument for --format must be pretty, terse, json or junit (was " + *format + ")"};
    }
    return std::nullopt;
}

}  // namespace

// Each step returns at the first error, so the order of the calls decides which of several
// mistakes is reported: `--format json --color blue` without `unstable` reports the color, since
// the format is judged last. On an error `options` may be partly filled.
std::optional<ParseError> apply_flags(const CommandLine& line, bool unstable, TestOptions& options) {
    if (auto error = read_preview_flags(line, unstable, options)) return error;
    if (auto error = read_shuffle(line, unstable, options)) return error;

    options.exact = line.has("exact");
    options.list = line.has("list");
    options.skip = line.values("skip");
    options.run_benchmarks = line.has("bench");
    // Tests run unless --bench is given alone: no flag gives tests, --bench only benchmarks,
    // --bench with --test both.
    options.run_tests = !options.run_benchmarks || line.has("test");
    options.logfile = line.value("logfile");

    const bool include_ignored = line.has("include-ignored");
    if (include_ignored && line.has("ignored"))
        return ParseError{"the options --include-ignored and --ignored are mutually exclusive"};
    // The check above has ruled out both flags together, so the order of these two tests does not
    // matter.
    options.run_ignored = include_ignored ? RunIgnored::yes : line.has("ignored") ? RunIgnored::only : RunIgnored::no;

    // Free arguments replace the filters already there instead of adding to them; with none given,
    // the earlier ones stay.
    if (!line.free.empty()) options.filters = line.free;
    // Set only to true, never back to false, so a value that came from the settings survives when
    // neither spelling is given.
    if (line.has("nocapture") || line.has("no-capture")) options.nocapture = true;

    if (auto error = read_test_threads(line, options)) return error;
    if (auto error = read_color(line, options)) return error;
    if (auto error = read_format(line, unstable, options)) return error;
    options.show_output = line.has("show-output");
    return std::nullopt;
}

}  // namespace caserun
