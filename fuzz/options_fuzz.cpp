// Fuzzes the option parser with argument lists built from the option table's names, values,
// "-", "--" and "=": it never crashes, and its outcome keeps the parser's promises.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "caserun/run/help.hpp"
#include "caserun/run/option_table.hpp"
#include "caserun/run/options.hpp"

namespace {

// Builds an argument list and a few settings from the fuzzer's bytes, runs parse_options on them,
// and checks whichever outcome comes back: help, an error or options. next_argument leans on real
// option names and edge-case values, so that inputs can get past the lookup of a name. A promise
// that does not hold ends in abort, which is how the fuzzer learns of a failure.
void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
}

// The two long numbers are the largest unsigned 64-bit value and the one above it, so both sides
// of the overflow edge are tried.
constexpr const char* kValues[] = {"", "0", "1", "+4", "-1", "abc", "18446744073709551615", "18446744073709551616",
                                   "auto", "always", "never", "pretty", "terse", "json", "junit",
                                   "unstable-options", "x=y", "-", "--", "=", "run.log"};

std::string next_argument(FuzzedDataProvider& data) {
    // The rows the command line knows; the table's settings alone have no name to write.
    static const std::vector<caserun::Option> options = [] {
        // Built on the first call and kept for the later ones.
        std::vector<caserun::Option> named;
        for (const caserun::Option& row : caserun::option_table())
            if (row.on_command_line()) named.push_back(row);
        return named;
    }();
    // The upper bound is inclusive, hence the - 1; the table must have at least one named row, or
    // the subtraction would wrap.
    const auto& option = options[data.ConsumeIntegralInRange<std::size_t>(0, options.size() - 1)];
    // Drawn before the form is chosen, so bytes are spent on a value even where the form has no
    // use for it.
    const std::string value = data.ConsumeBool() ? kValues[data.ConsumeIntegralInRange<std::size_t>(0, std::size(kValues) - 1)]
                                                 : data.ConsumeRandomLengthString(16);
    switch (data.ConsumeIntegralInRange(0, 8)) {
    case 0: return "--" + std::string(option.long_name);
    case 1: return "--" + std::string(option.long_name) + "=" + value;
    // An option without a short name gives "-q" instead.
    case 2: return option.short_name ? std::string("-") + option.short_name : "-q";
    case 3: {  // a cluster of short names, perhaps with a value attached
        std::string cluster = "-";
        // The random bytes only pick among four letters: byte 5 gives 5 % 4 = 1, a "q". The cast
        // keeps the index from going negative where char is signed.
        for (char c : data.ConsumeRandomLengthString(4)) cluster += "hqZx"[static_cast<unsigned char>(c) % 4];
        return cluster + (data.ConsumeBool() ? value : "");
    }
    case 4: return "-";
    case 5: return "--";
    case 6: return "=";
    case 7: return value;
    default: return data.ConsumeRandomLengthString(24);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    const bool preview = data.ConsumeBool();
    const std::string threshold = data.ConsumeBool() ? "500,1000" : data.ConsumeRandomLengthString(12);
    // The program name counts towards the limit of 24, so at most 23 arguments are drawn.
    std::vector<std::string> args = {"prog"};
    while (data.remaining_bytes() > 0 && args.size() < 24) args.push_back(next_argument(data));

    const caserun::SettingReader settings = [&](std::string_view name) -> std::optional<std::string> {
        if (name == "CASERUN_PREVIEW" && preview) return "1";
        // Each threshold setting gets the same text, so one bad text spoils whichever is read
        // first.
        if (name.starts_with("CASERUN_TIME_")) return threshold;
        return std::nullopt;
    };
    std::string out, err;
    const auto outcome = caserun::parse_options(
        args, settings, [&](std::string_view text) { out += text; }, [&](std::string_view text) { err += text; });
    if (std::holds_alternative<caserun::HelpShown>(outcome)) {
        require(out == caserun::help_text("prog"), "help shows the help text");
    } else if (const auto* error = std::get_if<caserun::RunnerError>(&outcome)) {
        require(!error->message.empty() && out.empty() && err.empty(), "an error is a message alone");
        // Only a threshold setting can end the runner here, and the ending says where it was found.
        require((error->shown == caserun::RunnerError::Shown::as_failure_report) == !error->location.empty(),
                "an abnormal ending, and only one, has a place");
    } else {
        const auto& options = std::get<caserun::TestOptions>(outcome);
        require(!options.test_threads || *options.test_threads > 0, "no zero workers");
        // The equality works both ways: a log file without a written warning fails, and so does
        // written text without a log file.
        require(options.logfile.has_value() == !(out + err).empty(), "only the log file warns");
        if (options.time_options) {
            const auto& t = options.time_options->integration;
            require(t.warn <= t.critical, "warn never exceeds critical");
        }
    }
    return 0;
}
