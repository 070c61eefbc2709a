// The runner's options and settings, each defined once: its names, value hint, help text, and
// the rules that read it into TestOptions.
#include "caserun/run/option_table.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <source_location>
#include <string>
#include <utility>
#include <vector>

#include "caserun/decimal.hpp"
#include "caserun/run/command_line.hpp"
#include "caserun/settings.hpp"

namespace caserun {
namespace {

using Error = std::optional<RunnerError>;

RunnerError preview_refusal(std::string what) {
    return error_line(std::move(what) + " is only accepted on " + std::string(kPreviewChannel) +
                      " with -Z unstable-options");
}

// Set, and neither empty nor "0".
bool switched_on(const std::optional<std::string>& value) { return value && !value->empty() && *value != "0"; }

// Reads into `field`, or answers the error.
template <class T>
Error take(SettingValue<T> read, T& field) {
    if (auto* error = std::get_if<RunnerError>(&read)) return std::move(*error);
    field = std::get<T>(std::move(read));
    return std::nullopt;
}

// Thresholds are compared with run times of the monotonic clock, which counts in nanoseconds:
// a longer threshold would overflow that comparison, so it is kept as the longest duration the
// clock holds. The order of warn and critical is checked on the values as written.
std::chrono::milliseconds to_millis(std::uint64_t count) {
    constexpr auto longest =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::duration::max());
    constexpr auto max = static_cast<std::uint64_t>(longest.count());
    return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(std::min(count, max)));
}

// A threshold setting, "WARN,CRITICAL" in milliseconds; absent keeps `fallback`. An error is
// found at `where`, the rule that reads the setting.
SettingValue<TimeThresholds> read_thresholds(const SettingReader& settings, std::string_view name,
                                             TimeThresholds fallback,
                                             std::source_location where = std::source_location::current()) {
    const auto value = text_setting(settings, name);
    if (!value) return fallback;
    const std::size_t comma = value->find(',');
    if (comma == std::string::npos)
        return abnormal_end("Duration variable " + std::string(name) +
                                " expected to have 2 numbers separated by comma, but got " + *value,
                            where);
    const std::string_view parts[] = {std::string_view(*value).substr(0, comma),
                                      std::string_view(*value).substr(comma + 1)};
    std::uint64_t numbers[2] = {};
    for (int i = 0; i < 2; ++i) {
        const ParsedDecimal parsed = parse_decimal(parts[i]);
        if (!parsed.value)
            return abnormal_end("Duration value in variable " + std::string(name) +
                                    " is expected to be a number, but got " + std::string(parts[i]),
                                where);
        numbers[i] = *parsed.value;
    }
    if (numbers[0] > numbers[1])
        return abnormal_end("Test execution warn time should be less or equal to the critical time", where);
    return TimeThresholds{to_millis(numbers[0]), to_millis(numbers[1])};
}

constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

// A count setting: absent gives nothing; a value that is not a decimal number of at most
// `largest` (or is 0 where `positive`) ends the runner with "NAME is `VALUE`, should be a ...
// integer.", found at `where`, the rule that reads the setting.
SettingValue<std::optional<std::uint64_t>> count_setting(const SettingReader& settings, std::string_view name,
                                                         bool positive, std::uint64_t largest,
                                                         std::source_location where = std::source_location::current()) {
    const auto value = text_setting(settings, name);
    if (!value) return std::optional<std::uint64_t>();
    const ParsedDecimal parsed = parse_decimal(*value);
    if (!parsed.value || (positive && *parsed.value == 0) || *parsed.value > largest)
        return abnormal_end(std::string(name) + " is `" + *value + "`, should be a " +
                                (positive ? "positive" : "non-negative") + " integer.",
                            where);
    return std::optional<std::uint64_t>(parsed.value);
}

// A row names only the fields it uses; the others keep their defaults, which GCC warns of all the
// same.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

// In help order; the rows the help leaves out come last. Each rule reads its own option and
// setting, and names another row only where the other changes what it means.
constexpr Option kOptions[] = {
    {.long_name = "include-ignored",
     .help = "Run ignored and not ignored tests",
     .from_flags = [](const Given& g, TestOptions& o) -> Error {
         if (!g.line.has("include-ignored")) return {};
         if (g.line.has("ignored")) return error_line("the options --include-ignored and --ignored are mutually exclusive");
         o.run_ignored = RunIgnored::yes;
         return {};
     }},
    {.long_name = "ignored",
     .help = "Run only ignored tests",
     .from_flags = [](const Given& g, TestOptions& o) -> Error {
         if (g.line.has("ignored")) o.run_ignored = RunIgnored::only;
         return {};
     }},
    {.long_name = "force-run-in-process",
     .help = "Forces tests to run in-process even in builds where a failure aborts the whole process",
     .preview = true,
     .from_flags = [](const Given& g, TestOptions& o) -> Error {
         o.force_run_in_process = g.line.has("force-run-in-process");
         return {};
     }},
    {.long_name = "exclude-should-panic",
     .help = "Excludes tests that are expected to fail (those with an expected_failure)",
     .preview = true,
     .from_flags = [](const Given& g, TestOptions& o) -> Error {
         o.exclude_should_panic = g.line.has("exclude-should-panic");
         return {};
     }},
    {.long_name = "test",
     .help = "Run tests and not benchmarks",
     .from_flags = [](const Given& g, TestOptions& o) -> Error {
         o.run_tests = !g.line.has("bench") || g.line.has("test");
         return {};
     }},
    {.long_name = "bench",
     .help = "Run benchmarks instead of tests",
     .from_flags = [](const Given& g, TestOptions& o) -> Error {
         o.run_benchmarks = g.line.has("bench");
         return {};
     }},
    {.long_name = "list",
     .help = "List all tests and benchmarks",
     // A json listing gives each case's tags when the setting is on (the CTest discovery sets it).
     .from_settings = [](const Given& g, TestOptions& o) -> Error {
         if (g.line.has("list")) o.list_tags = switched_on(g.settings("CASERUN_LIST_TAGS"));
         return {};
     },
     .from_flags = [](const Given& g, TestOptions& o) -> Error {
         o.list = g.line.has("list");
         return {};
     }},
    {.long_name = "fail-fast",
     .help = "Don't start new tests after the first failure",
     .preview = true,
     .from_flags = [](const Given& g, TestOptions& o) -> Error {
         o.fail_fast = g.line.has("fail-fast");
         return {};
     }},
    // Shown before any rule is applied (parse_options).
    {.short_name = 'h', .long_name = "help", .help = "Display this message"},
    {.long_name = "logfile",
     .hint = "PATH",
     .arg = OptionArg::single,
     .help = "Write logs to the specified file (deprecated)",
     .from_flags = [](const Given& g, TestOptions& o) -> Error {
         o.logfile = g.line.value("logfile");
         return {};
     }},
    {.long_name = "no-capture",
     .help = "don't capture stdout/stderr of each task, allow printing directly",
     // The setting counts when set to anything but "0"; either spelling of the flag wins over it.
     .from_settings = [](const Given& g, TestOptions& o) -> Error {
         if (g.line.has("nocapture") || g.line.has("no-capture")) return {};
         const auto setting = text_setting(g.settings, "CASERUN_NOCAPTURE");
         o.nocapture = setting && *setting != "0";
         return {};
     },
     .from_flags = [](const Given& g, TestOptions& o) -> Error {
         if (g.line.has("no-capture")) o.nocapture = true;
         return {};
     }},
    {.long_name = "test-threads",
     .hint = "n_threads",
     .arg = OptionArg::single,
     .help = "Number of threads used for running tests in parallel",
     .from_flags = [](const Given& g, TestOptions& o) -> Error {
         const auto threads = g.line.value("test-threads");
         if (!threads) return {};
         const std::string number = "argument for --test-threads must be a number > 0 (error: ";
         const ParsedDecimal parsed = parse_decimal(*threads);
         if (!parsed.value) return error_line(number + std::string(parsed.reason()) + ")");
         if (*parsed.value == 0) return error_line("argument for --test-threads must not be 0");
         if (*parsed.value > std::numeric_limits<std::size_t>::max())
             return error_line(number + "number too large to fit in target type)");
         o.test_threads = static_cast<std::size_t>(*parsed.value);
         return {};
     },
     // The setting stands in for the option; it is read only when a run starts.
     .at_run_start = [](const SettingReader& settings, TestOptions& o) -> Error {
         if (o.test_threads) return {};
         std::optional<std::uint64_t> threads;
         if (auto error = take(count_setting(settings, "CASERUN_TEST_THREADS", true,
                                             std::numeric_limits<std::size_t>::max()),
                               threads))
             return error;
         if (threads) o.test_threads = static_cast<std::size_t>(*threads);
         return {};
     }},
    {.long_name = "skip",
     .hint = "FILTER",
     .arg = OptionArg::repeated,
     .help = "Skip tests whose names contain FILTER (this flag can be used multiple times)",
     .from_flags = [](const Given& g, TestOptions& o) -> Error {
         o.skip = g.line.values("skip");
         return {};
     }},
    {.short_name = 'q',
     .long_name = "quiet",
     .help = "Display one character per test instead of one line. Alias to --format=terse",
     // --format, when given, decides instead.
     .from_flags = [](const Given& g, TestOptions& o) -> Error {
         if (g.line.has("quiet")) o.format = ReportFormat::terse;
         return {};
     }},
    {.long_name = "exact",
     .help = "Exactly match filters rather than by substring",
     .from_flags = [](const Given& g, TestOptions& o) -> Error {
         o.exact = g.line.has("exact");
         return {};
     }},
    {.long_name = "color",
     .hint = "auto|always|never",
     .arg = OptionArg::single,
     .help = "Configure coloring of output:\n"
             "auto   = colorize if stdout is a tty and tests are run on serially (default);\n"
             "always = always colorize output;\n"
             "never  = never colorize output;\n",
     // NO_COLOR, set and not empty, turns auto off.
     .from_settings = [](const Given& g, TestOptions& o) -> Error {
         if (const auto color = g.line.value("color"); color && *color != "auto") return {};
         const auto no_color = text_setting(g.settings, "NO_COLOR");
         o.no_color = no_color && !no_color->empty();
         return {};
     },
     .from_flags = [](const Given& g, TestOptions& o) -> Error {
         const auto color = g.line.value("color");
         if (!color) return {};
         if (*color == "auto") o.color = ColorChoice::auto_;
         else if (*color == "always") o.color = ColorChoice::always;
         else if (*color == "never") o.color = ColorChoice::never;
         else return error_line("argument for --color must be auto, always, or never (was " + *color + ")");
         return {};
     }},
    {.long_name = "format",
     .hint = "pretty|terse|json|junit",
     .arg = OptionArg::single,
     .help = "Configure formatting of output:\n"
             "pretty = Print verbose output;\n"
             "terse  = Display one character per test;\n"
             "json   = Output a json document;\n"
             "junit  = Output a JUnit document",
     .from_flags = [](const Given& g, TestOptions& o) -> Error {
         const auto format = g.line.value("format");
         if (!format) return {};
         if (*format == "pretty") {
             o.format = ReportFormat::pretty;
         } else if (*format == "terse") {
             o.format = ReportFormat::terse;
         } else if (*format == "json" || *format == "junit") {
             if (!g.unstable) return preview_refusal("The \"" + *format + "\" format");
             o.format = *format == "json" ? ReportFormat::json : ReportFormat::junit;
         } else {
             return error_line("argument for --format must be pretty, terse, json or junit (was " + *format + ")");
         }
         return {};
     }},
    {.long_name = "show-output",
     .help = "Show captured stdout of successful tests",
     .from_flags = [](const Given& g, TestOptions& o) -> Error {
         o.show_output = g.line.has("show-output");
         return {};
     }},
    // Judged before any rule is applied (preview_enabled).
    {.short_name = 'Z',
     .hint = "unstable-options",
     .arg = OptionArg::single,
     .help = "Enable preview-only flags:\n"
             "unstable-options = Allow use of experimental features"},
    {.long_name = "report-time",
     .help = "Show execution time of each test.\n"
             "\n"
             "Threshold values for colorized output can be configured via\n"
             "`CASERUN_TIME_UNIT`, `CASERUN_TIME_INTEGRATION` and\n"
             "`CASERUN_TIME_DOCTEST` environment variables.\n"
             "\n"
             "Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
             "Durations must be specified in milliseconds, e.g. `500,2000` means that the warn time\n"
             "is 0.5 seconds, and the critical time is 2 seconds.\n"
             "\n"
             "Not available for --format=terse",
     .preview = true,
     // The thresholds, for --report-time and --ensure-time alike, in the order of the case kinds.
     .from_settings = [](const Given& g, TestOptions& o) -> Error {
         if (!g.unstable || (!g.line.has("report-time") && !g.line.has("ensure-time"))) return {};
         TimeOptions time;
         if (auto error = take(read_thresholds(g.settings, "CASERUN_TIME_UNIT", time.unit), time.unit)) return error;
         if (auto error =
                 take(read_thresholds(g.settings, "CASERUN_TIME_INTEGRATION", time.integration), time.integration))
             return error;
         if (auto error = take(read_thresholds(g.settings, "CASERUN_TIME_DOCTEST", time.doc_example), time.doc_example))
             return error;
         o.time_options = time;
         return {};
     },
     .from_flags = [](const Given& g, TestOptions& o) -> Error {
         if (g.line.has("report-time")) o.time_options = o.time_options.value_or(TimeOptions{});
         return {};
     }},
    {.long_name = "ensure-time",
     .help = "Treat excess of the test execution time limit as error.\n"
             "\n"
             "Threshold values for this option can be configured via\n"
             "`CASERUN_TIME_UNIT`, `CASERUN_TIME_INTEGRATION` and\n"
             "`CASERUN_TIME_DOCTEST` environment variables.\n"
             "\n"
             "Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
             "\n"
             "`CRITICAL_TIME` here means the limit that should not be exceeded by test.",
     .preview = true,
     .from_flags = [](const Given& g, TestOptions& o) -> Error {
         if (!g.line.has("ensure-time")) return {};
         TimeOptions time = o.time_options.value_or(TimeOptions{});
         time.error_on_excess = true;
         o.time_options = time;
         return {};
     }},
    {.long_name = "shuffle",
     .help = "Run tests in random order",
     .preview = true,
     .from_settings = [](const Given& g, TestOptions& o) -> Error {
         if (!g.unstable || g.line.has("shuffle")) return {};
         const auto setting = text_setting(g.settings, "CASERUN_SHUFFLE");
         o.shuffle = setting && *setting != "0";
         return {};
     },
     .from_flags = [](const Given& g, TestOptions& o) -> Error {
         if (g.line.has("shuffle")) o.shuffle = true;
         return {};
     }},
    {.long_name = "shuffle-seed",
     .hint = "SEED",
     .arg = OptionArg::single,
     .help = "Run tests in random order; seed the random number generator with SEED",
     .preview = true,
     .from_settings = [](const Given& g, TestOptions& o) -> Error {
         if (!g.unstable || g.line.has("shuffle-seed")) return {};
         const auto setting = text_setting(g.settings, "CASERUN_SHUFFLE_SEED");
         if (!setting) return {};
         const ParsedDecimal parsed = parse_decimal(*setting);
         if (!parsed.value) return abnormal_end("CASERUN_SHUFFLE_SEED is `" + *setting + "`, should be a number.");
         o.shuffle_seed = parsed.value;
         return {};
     },
     .from_flags = [](const Given& g, TestOptions& o) -> Error {
         const auto seed = g.line.value("shuffle-seed");
         if (!seed) return {};
         const ParsedDecimal parsed = parse_decimal(*seed);
         if (!parsed.value)
             return error_line("argument for --shuffle-seed must be a number (error: " + std::string(parsed.reason()) + ")");
         o.shuffle_seed = parsed.value;
         return {};
     }},

    // Not listed: an old spelling of --no-capture.
    {.long_name = "nocapture",
     .help = "Deprecated, use `--no-capture`",
     .listed = false,
     .from_flags = [](const Given& g, TestOptions& o) -> Error {
         if (g.line.has("nocapture")) o.nocapture = true;
         return {};
     }},

    // Settings alone. The free arguments are the filters; the test-environment protocol's filter
    // (Bazel's --test_filter) stands in only when none is given.
    {.from_settings = [](const Given& g, TestOptions& o) -> Error {
         if (!g.line.free.empty()) return {};
         std::optional<std::string> filter;
         if (auto error = take(protocol_text_setting(g.settings, "TESTBRIDGE_TEST_ONLY"), filter)) return error;
         if (filter && !filter->empty()) o.filters.push_back(std::move(*filter));
         return {};
     },
     .from_flags = [](const Given& g, TestOptions& o) -> Error {
         if (!g.line.free.empty()) o.filters = g.line.free;
         return {};
     }},
    // The test-environment protocol's shard.
    {.from_settings = [](const Given& g, TestOptions& o) -> Error {
         std::optional<std::string> total;
         if (auto error = take(protocol_text_setting(g.settings, kTotalShardsVar), total)) return error;
         std::optional<std::string> index;
         if (auto error = take(protocol_text_setting(g.settings, kShardIndexVar), index)) return error;
         return take(read_shard(total, index), o.shard);
     }},
    // The protocol's file that says this executable shards, made before any case runs.
    {.from_settings = [](const Given& g, TestOptions& o) -> Error {
         if (auto file = g.settings("TEST_SHARD_STATUS_FILE"); file && !file->empty()) o.shard_status_file = std::move(file);
         return {};
     }},
    // Set, and neither empty nor "0": a run that selects no case fails.
    {.from_settings = [](const Given& g, TestOptions& o) -> Error {
         o.fail_on_empty = switched_on(g.settings(kFailOnEmptyVar));
         return {};
     }},
    // Where a run also writes its JUnit document: our setting, else the protocol's.
    {.from_settings = [](const Given& g, TestOptions& o) -> Error {
         for (const std::string_view name : {"CASERUN_JUNIT_FILE", "XML_OUTPUT_FILE"}) {
             if (auto path = g.settings(name); path && !path->empty()) {
                 o.junit_file = std::move(path);
                 o.junit_file_setting = name;
                 break;
             }
         }
         return {};
     }},
    // Reruns of a failing case: a count; a case that passes on a rerun is flaky. More tries than a
    // run could ever make mean "until it passes or the count runs out".
    {.at_run_start = [](const SettingReader& settings, TestOptions& o) -> Error {
         std::optional<std::uint64_t> retries;
         if (auto error = take(count_setting(settings, "CASERUN_RETRIES", false, kNoLimit), retries)) return error;
         if (retries) o.retries = static_cast<std::size_t>(std::min<std::uint64_t>(*retries, 1u << 20));
         return {};
     }},
    // Whole seconds a case's own code may run. Beyond a century is as good as none, and the
    // clock's arithmetic stays in range.
    {.at_run_start = [](const SettingReader& settings, TestOptions& o) -> Error {
         std::optional<std::uint64_t> timeout;
         if (auto error = take(count_setting(settings, kCaseTimeoutVar, true, kNoLimit), timeout)) return error;
         if (timeout) o.case_timeout = std::chrono::seconds(std::min<std::uint64_t>(*timeout, 3'153'600'000u));
         return {};
     }},
    // "process": every case runs in a process of its own.
    {.at_run_start = [](const SettingReader& settings, TestOptions& o) -> Error {
         const auto isolation = text_setting(settings, "CASERUN_ISOLATION");
         if (!isolation || isolation->empty()) return {};
         if (*isolation != "process")
             return abnormal_end("CASERUN_ISOLATION is `" + *isolation + "`, should be `process`.");
         o.isolation = true;
         return {};
     }},
};

#pragma GCC diagnostic pop

}  // namespace

std::span<const Option> option_table() { return kOptions; }

std::variant<bool, RunnerError> preview_enabled(const CommandLine& line, const SettingReader& settings) {
    const auto z = line.value("Z");
    if (!z) return false;
    if (!text_setting(settings, "CASERUN_PREVIEW"))
        return error_line("the option `Z` is only accepted on " + std::string(kPreviewChannel));
    if (*z != "unstable-options") return error_line("Unrecognized option to `Z`");
    return true;
}

}  // namespace caserun
