// The command-line parser and the settings it reads.
#include "caserun/run/options.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>

#include "caserun/decimal.hpp"
#include "caserun/failure.hpp"
#include "caserun/run/option_table.hpp"
#include "caserun/run/setting_value.hpp"
#include "caserun/platform/system/environment.hpp"
#include "caserun/platform/text/debug_text.hpp"
#include "caserun/platform/text/text.hpp"

namespace caserun {
namespace {

constexpr std::size_t kOptionCount = kOptionTable.size();

// What step 1 read: every value given per option (an empty text per flag occurrence) and the
// free arguments.
struct Matches {
    std::array<std::vector<std::string>, kOptionCount> given;
    std::vector<std::string> free;
};

std::optional<std::size_t> find_short(char name) {
    for (std::size_t i = 0; i < kOptionCount; ++i)
        if (kOptionTable[i].short_name != '\0' && kOptionTable[i].short_name == name) return i;
    return std::nullopt;
}

std::optional<std::size_t> find_long(std::string_view name) {
    for (std::size_t i = 0; i < kOptionCount; ++i)
        if (!kOptionTable[i].long_name.empty() && kOptionTable[i].long_name == name) return i;
    return std::nullopt;
}

std::string quoted_name(std::string_view name) { return "'" + std::string(name) + "'"; }

// Step 1: the grammar. Returns an error message, or nothing when every argument was read.
std::optional<std::string> read_arguments(const std::vector<std::string>& args, Matches& m) {
    bool options_ended = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (options_ended || arg.size() < 2 || arg[0] != '-') {
            m.free.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }

        const auto take_next = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };

        if (arg[1] == '-') {
            const std::string_view body = std::string_view(arg).substr(2);
            const std::size_t eq = body.find('=');
            const std::string_view name = body.substr(0, eq);
            const auto index = name.size() == 1 ? find_short(name[0]) : find_long(name);
            if (!index) return "Unrecognized option: " + quoted_name(name);
            const OptionInfo& option = kOptionTable[*index];
            if (option.arg == OptionArg::none) {
                if (eq != std::string_view::npos) return "Option " + quoted_name(name) + " does not take an argument";
                m.given[*index].emplace_back();
            } else if (eq != std::string_view::npos) {
                m.given[*index].emplace_back(body.substr(eq + 1));
            } else {
                auto value = take_next();
                if (!value) return "Argument to option " + quoted_name(name) + " missing";
                m.given[*index].push_back(std::move(*value));
            }
            continue;
        }

        for (std::size_t j = 1; j < arg.size(); ++j) {
            const std::string_view name = std::string_view(arg).substr(j, 1);
            const auto index = find_short(arg[j]);
            if (!index) return "Unrecognized option: " + quoted_name(name);
            if (kOptionTable[*index].arg == OptionArg::none) {
                m.given[*index].emplace_back();
                continue;
            }
            if (j + 1 < arg.size()) {
                m.given[*index].push_back(arg.substr(j + 1));
            } else {
                auto value = take_next();
                if (!value) return "Argument to option " + quoted_name(name) + " missing";
                m.given[*index].push_back(std::move(*value));
            }
            break;
        }
    }

    for (std::size_t i = 0; i < kOptionCount; ++i) {
        const OptionInfo& option = kOptionTable[i];
        if (option.arg != OptionArg::repeated && m.given[i].size() > 1)
            return "Option " + quoted_name(option.display_name()) + " given more than once";
    }
    return std::nullopt;
}

std::string unstable_refusal(std::string_view what) {
    return std::string(what) + " is only accepted on " + std::string(kPreviewChannel) + " with -Z unstable-options";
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

SettingValue<TimeThresholds> read_thresholds(const SettingReader& settings, std::string_view name,
                                             TimeThresholds fallback) {
    const auto value = text_setting(settings, name);
    if (!value) return fallback;
    const std::size_t comma = value->find(',');
    if (comma == std::string::npos)
        return SettingError{"Duration variable " + std::string(name) +
                            " expected to have 2 numbers separated by comma, but got " + *value};
    const std::string_view parts[] = {std::string_view(*value).substr(0, comma),
                                      std::string_view(*value).substr(comma + 1)};
    std::uint64_t numbers[2] = {};
    for (int i = 0; i < 2; ++i) {
        const ParsedDecimal parsed = parse_decimal(parts[i]);
        if (!parsed.value)
            return SettingError{"Duration value in variable " + std::string(name) +
                                " is expected to be a number, but got " + std::string(parts[i])};
        numbers[i] = *parsed.value;
    }
    if (numbers[0] > numbers[1]) return SettingError{"Test execution warn time should be less or equal to the critical time"};
    return TimeThresholds{to_millis(numbers[0]), to_millis(numbers[1])};
}

}  // namespace

TimeThresholds TimeOptions::thresholds_for(CaseKind kind) const {
    switch (kind) {
        case CaseKind::unit: return unit;
        case CaseKind::integration: return integration;
        case CaseKind::doc_example: return doc_example;
        case CaseKind::unknown: break;
    }
    return {std::chrono::seconds(60), std::chrono::seconds(120)};
}

SettingReader process_settings() {
    return [](std::string_view name) { return platform::get_env(name); };
}

std::optional<std::string> text_setting(const SettingReader& settings, std::string_view name) {
    auto value = settings(name);
    if (value && !platform::is_valid_utf8(*value)) return std::nullopt;
    return value;
}

SettingValue<std::optional<std::string>> protocol_text_setting(const SettingReader& settings, std::string_view name) {
    auto value = settings(name);
    if (value && !platform::is_valid_utf8(*value))
        return SettingError{std::string(name) + " is not valid Unicode: " + platform::debug_quote(*value)};
    return value;
}

ParseOutcome parse_options(const std::vector<std::string>& args, const SettingReader& settings,
                           const std::function<void(std::string_view)>& out,
                           const std::function<void(std::string_view)>& err) {
    Matches m;
    if (auto error = read_arguments(args, m)) return ParseError{std::move(*error)};

    const auto given = [&](OptionName option) -> const std::vector<std::string>& { return m.given[option.index]; };
    const auto present = [&](OptionName option) { return !given(option).empty(); };
    const auto value_of = [&](OptionName option) -> std::optional<std::string> {
        const auto& values = given(option);
        if (values.empty()) return std::nullopt;
        return values.front();
    };

    if (present("help")) {
        out(help_text(args.empty() ? std::string_view{} : std::string_view(args[0])));
        return HelpShown{};
    }

    bool unstable = false;
    if (const auto& z = given("Z"); !z.empty()) {
        if (!text_setting(settings, kPreviewVar))
            return ParseError{"the option `Z` is only accepted on " + std::string(kPreviewChannel)};
        if (z.front() != "unstable-options") return ParseError{"Unrecognized option to `Z`"};
        unstable = true;
    }

    TestOptions options;

    constexpr OptionName kPreviewFlags[] = {"force-run-in-process", "exclude-should-panic", "fail-fast",
                                            "report-time", "ensure-time"};
    for (const OptionName flag : kPreviewFlags) {
        if (present(flag) && !unstable) {
            const std::string name(kOptionTable[flag.index].long_name);
            return ParseError{unstable_refusal("The \"" + name + "\" flag")};
        }
    }
    options.force_run_in_process = present("force-run-in-process");
    options.exclude_should_panic = present("exclude-should-panic");
    options.fail_fast = present("fail-fast");

    if (present("report-time") || present("ensure-time")) {
        TimeOptions time;
        time.error_on_excess = present("ensure-time");
        time.unit = value_or_fail(read_thresholds(settings, kTimeUnitVar, time.unit));
        time.integration = value_or_fail(read_thresholds(settings, kTimeIntegrationVar, time.integration));
        time.doc_example = value_or_fail(read_thresholds(settings, kTimeDoctestVar, time.doc_example));
        options.time_options = time;
    }

    if (present("shuffle")) {
        if (!unstable) return ParseError{unstable_refusal("The \"shuffle\" flag")};
        options.shuffle = true;
    } else if (unstable) {
        const auto setting = text_setting(settings, kShuffleVar);
        options.shuffle = setting && *setting != "0";
    }

    if (const auto seed = value_of("shuffle-seed")) {
        if (!unstable) return ParseError{unstable_refusal("The \"shuffle-seed\" option")};
        const ParsedDecimal parsed = parse_decimal(*seed);
        if (!parsed.value)
            return ParseError{"argument for --shuffle-seed must be a number (error: " + std::string(parsed.reason()) + ")"};
        options.shuffle_seed = parsed.value;
    } else if (unstable) {
        if (const auto setting = text_setting(settings, kShuffleSeedVar)) {
            const ParsedDecimal parsed = parse_decimal(*setting);
            if (!parsed.value) fail(std::string(kShuffleSeedVar) + " is `" + *setting + "`, should be a number.");
            options.shuffle_seed = parsed.value;
        }
    }

    const bool include_ignored = present("include-ignored");
    const bool quiet = present("quiet");
    options.exact = present("exact");
    options.list = present("list");
    options.skip = given("skip");
    options.run_benchmarks = present("bench");
    options.run_tests = !options.run_benchmarks || present("test");
    options.logfile = value_of("logfile");

    if (include_ignored && present("ignored"))
        return ParseError{"the options --include-ignored and --ignored are mutually exclusive"};
    options.run_ignored = include_ignored ? RunIgnored::yes : present("ignored") ? RunIgnored::only : RunIgnored::no;

    options.filters = std::move(m.free);
    // The protocol's filter (Bazel's --test_filter) stands in only for filters not given here.
    if (options.filters.empty()) {
        auto only = protocol_text_setting(settings, kTestOnlyVar);
        if (auto* error = std::get_if<SettingError>(&only)) return ParseError{std::move(error->message)};
        if (auto& filter = std::get<std::optional<std::string>>(only); filter && !filter->empty())
            options.filters.push_back(std::move(*filter));
    }

    if (present("nocapture") || present("no-capture")) {
        options.nocapture = true;
    } else {
        const auto setting = text_setting(settings, kNoCaptureVar);
        options.nocapture = setting && *setting != "0";
    }

    if (const auto threads = value_of("test-threads")) {
        const ParsedDecimal parsed = parse_decimal(*threads);
        if (!parsed.value)
            return ParseError{"argument for --test-threads must be a number > 0 (error: " + std::string(parsed.reason()) +
                              ")"};
        if (*parsed.value == 0) return ParseError{"argument for --test-threads must not be 0"};
        if (*parsed.value > std::numeric_limits<std::size_t>::max())
            return ParseError{"argument for --test-threads must be a number > 0 (error: number too large to fit in "
                              "target type)"};
        options.test_threads = static_cast<std::size_t>(*parsed.value);
    }

    if (const auto color = value_of("color")) {
        if (*color == "auto") options.color = ColorChoice::auto_;
        else if (*color == "always") options.color = ColorChoice::always;
        else if (*color == "never") options.color = ColorChoice::never;
        else return ParseError{"argument for --color must be auto, always, or never (was " + *color + ")"};
    }
    if (options.color == ColorChoice::auto_) {
        const auto no_color = text_setting(settings, kNoColorVar);
        options.no_color = no_color && !no_color->empty();
    }

    if (const auto format = value_of("format")) {
        if (*format == "pretty") {
            options.format = ReportFormat::pretty;
        } else if (*format == "terse") {
            options.format = ReportFormat::terse;
        } else if (*format == "json" || *format == "junit") {
            if (!unstable) return ParseError{unstable_refusal("The \"" + *format + "\" format")};
            options.format = *format == "json" ? ReportFormat::json : ReportFormat::junit;
        } else {
            return ParseError{"argument for --format must be pretty, terse, json or junit (was " + *format + ")"};
        }
    } else {
        options.format = quiet ? ReportFormat::terse : ReportFormat::pretty;
    }

    options.show_output = present("show-output");

    auto total_shards = protocol_text_setting(settings, kTotalShardsVar);
    if (auto* error = std::get_if<SettingError>(&total_shards)) return ParseError{std::move(error->message)};
    auto shard_index = protocol_text_setting(settings, kShardIndexVar);
    if (auto* error = std::get_if<SettingError>(&shard_index)) return ParseError{std::move(error->message)};
    auto shard = read_shard(std::get<std::optional<std::string>>(total_shards),
                            std::get<std::optional<std::string>>(shard_index));
    if (auto* error = std::get_if<SettingError>(&shard)) return ParseError{std::move(error->message)};
    options.shard = std::get<std::optional<Shard>>(shard);
    if (auto status_file = settings(kShardStatusFileVar); status_file && !status_file->empty())
        options.shard_status_file = std::move(status_file);

    const auto fail_on_empty = settings(kFailOnEmptyVar);
    options.fail_on_empty = fail_on_empty && !fail_on_empty->empty() && *fail_on_empty != "0";

    for (const std::string_view name : {kJunitFileVar, kXmlOutputFileVar}) {
        if (auto path = settings(name); path && !path->empty()) {
            options.junit_file = std::move(path);
            break;
        }
    }

    if (options.logfile) {
        constexpr std::string_view kWarning = "warning: `--logfile` is deprecated";
        if (options.format == ReportFormat::json || options.format == ReportFormat::junit) {
            err(std::string(kWarning) + "\n");
        } else {
            out(kWarning);
        }
    }
    return options;
}

}  // namespace caserun
