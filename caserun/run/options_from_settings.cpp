// The options the environment gives: each setting read only when the command line asks for it.
#include "caserun/run/options_from_settings.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "caserun/decimal.hpp"

namespace caserun {
namespace {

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

// Reads into `field`, or answers the error.
template <class T>
std::optional<SettingError> take(SettingValue<T> read, T& field) {
    if (auto* error = std::get_if<SettingError>(&read)) return std::move(*error);
    field = std::get<T>(std::move(read));
    return std::nullopt;
}

std::optional<SettingError> read_time_thresholds(const SettingReader& settings, TimeOptions& time) {
    if (auto error = take(read_thresholds(settings, kTimeUnitVar, time.unit), time.unit)) return error;
    if (auto error = take(read_thresholds(settings, kTimeIntegrationVar, time.integration), time.integration))
        return error;
    return take(read_thresholds(settings, kTimeDoctestVar, time.doc_example), time.doc_example);
}

// A count setting: absent gives nothing; a value that is not a decimal number (or is 0 where
// `positive`) gives the message "NAME is `VALUE`, should be a ... integer.".
SettingValue<std::optional<std::uint64_t>> count_setting(const SettingReader& settings, std::string_view name,
                                                         bool positive) {
    const auto value = text_setting(settings, name);
    if (!value) return std::optional<std::uint64_t>();
    const ParsedDecimal parsed = parse_decimal(*value);
    if (!parsed.value || (positive && *parsed.value == 0))
        return SettingError{std::string(name) + " is `" + *value + "`, should be a " +
                            (positive ? "positive" : "non-negative") + " integer."};
    return std::optional<std::uint64_t>(parsed.value);
}

// Set, and neither empty nor "0".
bool switched_on(const std::optional<std::string>& value) { return value && !value->empty() && *value != "0"; }

}  // namespace

std::optional<SettingError> apply_settings(const CommandLine& line, bool unstable, const SettingReader& settings,
                                           TestOptions& options) {
    if (unstable && (line.has("report-time") || line.has("ensure-time"))) {
        TimeOptions time;
        if (auto error = read_time_thresholds(settings, time)) return error;
        options.time_options = time;
    }

    if (unstable && !line.has("shuffle")) {
        const auto setting = text_setting(settings, kShuffleVar);
        options.shuffle = setting && *setting != "0";
    }
    if (unstable && !line.has("shuffle-seed")) {
        if (const auto setting = text_setting(settings, kShuffleSeedVar)) {
            const ParsedDecimal parsed = parse_decimal(*setting);
            if (!parsed.value) return SettingError{std::string(kShuffleSeedVar) + " is `" + *setting + "`, should be a number."};
            options.shuffle_seed = parsed.value;
        }
    }

    // The protocol's filter (Bazel's --test_filter) stands in only for filters not given here.
    if (line.free.empty()) {
        std::optional<std::string> filter;
        if (auto error = take(protocol_text_setting(settings, kTestOnlyVar), filter)) return error;
        if (filter && !filter->empty()) options.filters.push_back(std::move(*filter));
    }

    if (!line.has("nocapture") && !line.has("no-capture")) {
        const auto setting = text_setting(settings, kNoCaptureVar);
        options.nocapture = setting && *setting != "0";
    }

    if (const auto color = line.value("color"); !color || *color == "auto") {
        const auto no_color = text_setting(settings, kNoColorVar);
        options.no_color = no_color && !no_color->empty();
    }

    std::optional<std::string> total_shards;
    if (auto error = take(protocol_text_setting(settings, kTotalShardsVar), total_shards)) return error;
    std::optional<std::string> shard_index;
    if (auto error = take(protocol_text_setting(settings, kShardIndexVar), shard_index)) return error;
    if (auto error = take(read_shard(total_shards, shard_index), options.shard)) return error;
    if (auto status_file = settings(kShardStatusFileVar); status_file && !status_file->empty())
        options.shard_status_file = std::move(status_file);

    options.fail_on_empty = switched_on(settings(kFailOnEmptyVar));
    if (line.has("list")) options.list_tags = switched_on(settings(kListTagsVar));

    for (const std::string_view name : {kJunitFileVar, kXmlOutputFileVar}) {
        if (auto path = settings(name); path && !path->empty()) {
            options.junit_file = std::move(path);
            break;
        }
    }
    return std::nullopt;
}

std::optional<SettingError> apply_case_settings(const SettingReader& settings, TestOptions& options) {
    std::optional<std::uint64_t> retries;
    if (auto error = take(count_setting(settings, kRetriesVar, false), retries)) return error;
    // More tries than a run could ever make mean "until it passes or the count runs out".
    if (retries) options.retries = static_cast<std::size_t>(std::min<std::uint64_t>(*retries, 1u << 20));
    std::optional<std::uint64_t> timeout;
    if (auto error = take(count_setting(settings, kCaseTimeoutVar, true), timeout)) return error;
    // Beyond a century is as good as none, and the clock's arithmetic stays in range.
    if (timeout) options.case_timeout = std::chrono::seconds(std::min<std::uint64_t>(*timeout, 3'153'600'000u));
    if (const auto isolation = text_setting(settings, kIsolationVar); isolation && !isolation->empty()) {
        if (*isolation != "process")
            return SettingError{std::string(kIsolationVar) + " is `" + *isolation + "`, should be `process`."};
        options.isolation = true;
    }
    return std::nullopt;
}

}  // namespace caserun
