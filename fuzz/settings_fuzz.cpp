// Fuzzes the readers of the runner's numeric settings against the rules they follow, worked out
// here another way: the decimal reader (digits compared as text with the largest value), the
// worker count, and the settings the environment gives a run (the time thresholds, the shuffle
// seed, the shard pair), whose first unusable one is the error.
#include <fuzzer/FuzzedDataProvider.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "caserun/decimal.hpp"
#include "caserun/platform/text/debug_text.hpp"
#include "caserun/platform/text/text.hpp"
#include "caserun/run/options.hpp"
#include "caserun/run/shard.hpp"

namespace {

// Gives the numeric settings made-up values, works out what the library should answer, and
// compares the two. parse_decimal is checked on each value, then apply_run_settings on the worker
// count, then parse_options on the thresholds, seed and shard pair. On the reference side
// reference_decimal reads a number, and expected_thresholds and expected_shard build a result or
// the exact error from it. Only the first error in reading order is kept, so the order of the
// steps in the entry function is itself part of what is tested.
void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
}

// The rules of an unsigned 64-bit decimal: an optional "+", then digits only. The digits before
// the first other character decide between too large and a bad digit, whichever comes first.
caserun::ParsedDecimal reference_decimal(std::string_view text) {
    using caserun::DecimalProblem;
    // Settled before the plus is taken off, so "" is Empty while a lone "+" becomes InvalidDigit
    // further down.
    if (text.empty()) return {std::nullopt, DecimalProblem::Empty};
    if (text.front() == '+') text.remove_prefix(1);
    // find_first_not_of gives npos when there are only digits; min brings that down to the size.
    const std::size_t end = std::min(text.find_first_not_of("0123456789"), text.size());
    std::string_view digits = text.substr(0, end);
    // Leading zeros must not count towards the length: "0007" leaves "7", and "000" leaves
    // nothing.
    const std::string_view significant = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
    constexpr std::string_view kLargest = "18446744073709551615";
    // Without leading zeros, texts of equal length compare as their numbers do, so nothing can
    // overflow here. 18446744073709551616 has the same 20 digits as the largest value and differs
    // only in the last, which makes it too large.
    if (significant.size() > kLargest.size() || (significant.size() == kLargest.size() && significant > kLargest))
        return {std::nullopt, DecimalProblem::TooLarge};
    // Comes after the size test, so "18446744073709551616x" is TooLarge and "12x" is InvalidDigit.
    // The text is empty here only when it was a lone "+".
    if (text.empty() || end < text.size()) return {std::nullopt, DecimalProblem::InvalidDigit};
    std::uint64_t value = 0;
    // from_chars accepts no leading plus, which is gone by now. The tests above leave at least one
    // digit and a number that fits, so its result needs no look.
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return {value, DecimalProblem::None};
}

// Drops the kind of problem, for callers that word their own errors.
std::optional<std::uint64_t> decimal(std::string_view text) { return reference_decimal(text).value; }

// A setting's value, or absent: often made of what the rules look at, sometimes any bytes.
std::optional<std::string> next_value(FuzzedDataProvider& data) {
    // Tokens are joined without a separator, so "1" and "00" can make 100. "\xFF" makes the value
    // invalid UTF-8.
    static constexpr std::string_view kTokens[] = {"0", "1", "7", "+", "-", ",", " ", "00", "4294967296",
                                                   "18446744073709551615", "18446744073709551616", "\xFF", "x"};
    // 2 and 3 both reach the default, so values built from tokens get two of the four choices.
    switch (data.ConsumeIntegralInRange(0, 3)) {
        case 0: return std::nullopt;
        case 1: return data.ConsumeRandomLengthString(24);
        default: {
            std::string value;
            // With no tokens the value is present but empty, which the rules treat differently
            // from an absent one.
            for (auto n = data.ConsumeIntegralInRange(0, 5); n > 0; --n)
                value += kTokens[data.ConsumeIntegralInRange<std::size_t>(0, std::size(kTokens) - 1)];
            return value;
        }
    }
}

// The runner's own settings count as absent when they are not valid Unicode.
std::optional<std::string> as_text(const std::optional<std::string>& value) {
    // The shard pair does not pass through here: invalid Unicode is an error there, not an
    // absence.
    if (value && !caserun::platform::is_valid_utf8(*value)) return std::nullopt;
    return value;
}

using Expected = std::variant<caserun::TimeThresholds, caserun::RunnerError>;

// The runner's own settings end it abnormally.
caserun::RunnerError ending(std::string message) { return caserun::abnormal_end(std::move(message)); }

// Gives the fallback for an absent setting, the pair when it can be used, and otherwise the
// expected error. The messages are compared with the library's letter by letter, so wording and
// order of tests both matter.
Expected expected_thresholds(std::string_view name, const std::optional<std::string>& setting,
                             caserun::TimeThresholds fallback) {
    const auto value = as_text(setting);
    if (!value) return fallback;
    // Only the first comma splits: "1,2,3" becomes "1" and "2,3", and the second part then fails
    // as a number.
    const std::size_t comma = value->find(',');
    if (comma == std::string::npos)
        return ending("Duration variable " + std::string(name) +
                      " expected to have 2 numbers separated by comma, but got " + *value);
    const std::string warn = value->substr(0, comma);
    const std::string critical = value->substr(comma + 1);
    // The warn part goes first, so for "x,y" the message names x.
    for (const std::string& part : {warn, critical}) {
        if (!decimal(part))
            return ending("Duration value in variable " + std::string(name) + " is expected to be a number, but got " +
                          part);
    }
    // Compared before the cap below: two numbers beyond the cap would come out equal and hide a
    // wrong order.
    if (*decimal(warn) > *decimal(critical))
        return ending("Test execution warn time should be less or equal to the critical time");
    // Kept as the longest span the clock holds, in milliseconds.
    constexpr auto longest = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::duration::max()).count());
    // The cap is applied to the unsigned numbers, before they become a signed count of
    // milliseconds, so a huge setting turns into the longest span and not a negative one.
    return caserun::TimeThresholds{std::chrono::milliseconds(std::min(*decimal(warn), longest)),
                                   std::chrono::milliseconds(std::min(*decimal(critical), longest))};
}

caserun::RunnerError protocol_error(std::string message) { return caserun::error_line(std::move(message)); }

std::variant<std::optional<caserun::Shard>, caserun::RunnerError> expected_shard(const std::optional<std::string>& total,
                                                                                 const std::optional<std::string>& index) {
    // Both texts are tested for valid Unicode before either is read as a number, the total first.
    // An invalid index is therefore reported even when the total is "0".
    for (const auto& [name, value] : {std::pair{"TEST_TOTAL_SHARDS", total}, std::pair{"TEST_SHARD_INDEX", index}}) {
        if (value && !caserun::platform::is_valid_utf8(*value))
            return protocol_error(std::string(name) + " is not valid Unicode: " + caserun::platform::debug_quote(*value));
    }
    if (!total && !index) return std::nullopt;
    // The line above returned when both were absent, so the index is present here.
    if (!total) return protocol_error("TEST_SHARD_INDEX is `" + *index + "`, but TEST_TOTAL_SHARDS is not set.");
    const auto count = decimal(*total);
    // A bad total is named before a missing index: "0" with no index gives this message, not the
    // next one.
    if (!count || *count == 0) return protocol_error("TEST_TOTAL_SHARDS is `" + *total + "`, should be a positive integer.");
    if (!index) return protocol_error("TEST_TOTAL_SHARDS is `" + *total + "`, but TEST_SHARD_INDEX is not set.");
    const auto position = decimal(*index);
    // Positions count from 0, so a total of 3 allows 0, 1 and 2. The message shows the total as
    // the number read, not as written: "+03" appears as 3.
    if (!position || *position >= *count)
        return protocol_error("TEST_SHARD_INDEX is `" + *index + "`, should be a number below TEST_TOTAL_SHARDS (" +
                              std::to_string(*count) + ").");
    return caserun::Shard{*count, *position};
}

// Compares the text and the way it is shown; the error's location takes no part.
bool same_error(const caserun::RunnerError& got, const caserun::RunnerError& expected) {
    return got.message == expected.message && got.shown == expected.shown;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    // std::less<> lets the settings reader look a name up by string_view without building a
    // string.
    std::map<std::string, std::optional<std::string>, std::less<>> values;
    // The order of the names decides which bytes each setting gets, so changing it gives stored
    // inputs another meaning.
    for (const char* name : {"CASERUN_TIME_UNIT", "CASERUN_TIME_INTEGRATION", "CASERUN_TIME_DOCTEST", "CASERUN_SHUFFLE_SEED",
                             "TEST_TOTAL_SHARDS", "TEST_SHARD_INDEX", "CASERUN_TEST_THREADS"})
        values[name] = next_value(data);

    // Values that are no plain number, such as threshold pairs or invalid UTF-8, are tried too:
    // the reader must agree with the reference on any text.
    for (const auto& [name, value] : values) {
        if (!value) continue;
        const auto parsed = caserun::parse_decimal(*value);
        const auto expected = reference_decimal(*value);
        require(parsed.value == expected.value && parsed.problem == expected.problem, "the decimal readers agree");
        require(parsed.reason().empty() == parsed.value.has_value(), "a reason exactly for a problem");
    }

    const caserun::SettingReader settings = [&](std::string_view name) -> std::optional<std::string> {
        const auto found = values.find(name);
        // A name not in the map and a name stored without a value both read as absent.
        return found == values.end() ? std::nullopt : found->second;
    };

    // The worker count is read when a run starts, as text; not valid Unicode counts as absent.
    {
        // Options of their own, so the worker count stays apart from the outcome of parse_options
        // below.
        caserun::TestOptions options;
        const auto error = caserun::apply_run_settings(settings, options);
        const auto threads = as_text(values["CASERUN_TEST_THREADS"]);
        // Empty both for an absent setting and for one that is no number; the branches below tell
        // the two apart by threads.
        const auto count = threads ? decimal(*threads) : std::nullopt;
        if (!threads) {
            require(!error && !options.test_threads, "no worker count without the setting");
        } else if (count && *count > 0) {
            require(!error && options.test_threads == *count, "the worker count is the number");
        } else {
            // "0", "+0", an empty text and a number too large all end here, and the message quotes
            // the setting as written.
            require(error && error->message == "CASERUN_TEST_THREADS is `" + *threads + "`, should be a positive integer." &&
                        error->shown == caserun::RunnerError::Shown::as_failure_report,
                    "a worker count below 1 ends the runner");
        }
    }

    // The settings are read in this order, and the first that cannot be used is the error.
    caserun::TimeOptions time;
    std::optional<caserun::RunnerError> expected_error;
    // Once an error is kept, later reads are ignored. Otherwise the thresholds go into the field,
    // whose earlier value was handed in as the fallback, so time ends up holding the full expected
    // result.
    const auto check = [&](Expected read, caserun::TimeThresholds& field) {
        if (expected_error) return;
        if (auto* error = std::get_if<caserun::RunnerError>(&read)) expected_error = *error;
        else field = std::get<caserun::TimeThresholds>(read);
    };
    check(expected_thresholds("CASERUN_TIME_UNIT", values["CASERUN_TIME_UNIT"], time.unit), time.unit);
    check(expected_thresholds("CASERUN_TIME_INTEGRATION", values["CASERUN_TIME_INTEGRATION"], time.integration),
          time.integration);
    check(expected_thresholds("CASERUN_TIME_DOCTEST", values["CASERUN_TIME_DOCTEST"], time.doc_example), time.doc_example);
    std::optional<std::uint64_t> seed;
    // An invalid or absent seed leaves seed empty without an error; a text that is no number is an
    // error only if no threshold failed before it.
    if (const auto text = as_text(values["CASERUN_SHUFFLE_SEED"]); text && !expected_error) {
        seed = decimal(*text);
        if (!seed) expected_error = ending("CASERUN_SHUFFLE_SEED is `" + *text + "`, should be a number.");
    }
    const auto shard = expected_shard(values["TEST_TOTAL_SHARDS"], values["TEST_SHARD_INDEX"]);
    // The pair is worked out in any case, but it is read last, so its error counts only when
    // nothing before it failed.
    if (const auto* error = std::get_if<caserun::RunnerError>(&shard); error && !expected_error) expected_error = *error;

    // Added after the loop over the values, so it is not among those tested as decimals. The
    // reader holds the map by reference and therefore sees it.
    values["CASERUN_PREVIEW"] = "1";
    // The map may also hold an unusable worker count. It has no share in expected_error, so
    // parse_options must not fail because of it.
    const auto outcome = caserun::parse_options({"prog", "-Zunstable-options", "--report-time"}, settings,
                                                [](std::string_view) {}, [](std::string_view) {});
    const auto* error = std::get_if<caserun::RunnerError>(&outcome);
    require((error != nullptr) == expected_error.has_value(), "a setting is refused exactly when it cannot be used");
    if (error) {
        require(same_error(*error, *expected_error), "the first unusable setting is named");
        // An error outcome holds no options, so there is nothing further to compare.
        return 0;
    }
    // The arguments ask for no help, so options are what remains; a HelpShown outcome would make
    // std::get throw.
    const auto& options = std::get<caserun::TestOptions>(outcome);
    require(options.time_options.has_value(), "--report-time reads the thresholds");
    for (const auto& [got, want] : {std::pair{options.time_options->unit, time.unit},
                                    std::pair{options.time_options->integration, time.integration},
                                    std::pair{options.time_options->doc_example, time.doc_example}})
        require(got.warn == want.warn && got.critical == want.critical, "the thresholds are the numbers");
    // Both sides are optional, so a missing seed must be missing in the outcome too.
    require(options.shuffle_seed == seed, "the seed is the number");
    // An error in shard would have set expected_error, and the run would have ended above, so this
    // get finds the optional pair.
    const auto& want_shard = std::get<std::optional<caserun::Shard>>(shard);
    require(options.shard.has_value() == want_shard.has_value(), "a shard exactly when both are given");
    if (want_shard) {
        require(options.shard->total == want_shard->total && options.shard->index == want_shard->index, "the shard is the pair");
        // The total is at least 1 here, so the subtraction cannot wrap. For total 3 and index 1
        // the positions tried are 0, 1 and 2, and only 1 may be kept.
        for (const std::size_t position : {std::size_t{0}, want_shard->index, want_shard->total - 1})
            require(options.shard->keeps(position) == (position % want_shard->total == want_shard->index),
                    "a shard keeps its positions");
    }
    return 0;
}
