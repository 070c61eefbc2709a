// The command-line parser: grammar, help, preview-only options, validation and settings.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "caserun/run/help.hpp"
#include "caserun/run/options.hpp"

namespace {

using caserun::RunnerError;
using caserun::ParseOutcome;
using caserun::TestOptions;
using Settings = std::map<std::string, std::string, std::less<>>;

// This setting alone unlocks nothing: the preview-only options also need -Z unstable-options on
// the command line, so tests of them pass both.
const Settings kPreview{{"CASERUN_PREVIEW", "1"}};

// Everything one parse did: its result, the text sent to each of the two outputs, and the settings
// it looked up. The order of the fields matters, because parse fills them by position.
struct Parsed {
    ParseOutcome outcome;
    std::string out;
    std::set<std::string> read;  // the settings the parser asked for
    std::string err;
};

// Runs the real parser with settings from a map instead of the process environment, so the outcome
// does not depend on the machine. The program name is put in front here, and the tests pass only
// what follows it.
Parsed parse(std::vector<std::string> args, const Settings& settings = {}) {
    args.insert(args.begin(), "prog");
    std::string out;
    std::set<std::string> read;
    auto reader = [&](std::string_view name) -> std::optional<std::string> {
        // Noted before the lookup, so a setting that was asked for but is absent counts as read
        // too. The tests that check what is not read depend on this.
        read.emplace(name);
        const auto it = settings.find(name);
        // Absent is reported as no value, which differs from a setting that is present but empty:
        // an empty CASERUN_NOCAPTURE counts, a missing one does not.
        if (it == settings.end()) return std::nullopt;
        return it->second;
    };
    std::string err;
    auto outcome = caserun::parse_options(
        args, reader, [&](std::string_view text) { out += text; }, [&](std::string_view text) { err += text; });
    return {std::move(outcome), std::move(out), std::move(read), std::move(err)};
}

// For command lines expected to parse. A failure is recorded with the parser's message, but the
// caller goes on with default options, so further mismatches after the first may only be its
// consequences.
TestOptions parse_ok(std::vector<std::string> args, const Settings& settings = {}) {
    Parsed parsed = parse(std::move(args), settings);
    if (const auto* error = std::get_if<RunnerError>(&parsed.outcome)) ADD_FAILURE() << error->message;
    EXPECT_TRUE(std::holds_alternative<TestOptions>(parsed.outcome));
    return std::holds_alternative<TestOptions>(parsed.outcome) ? std::get<TestOptions>(parsed.outcome) : TestOptions{};
}

// The message of the abnormal ending a malformed setting ends the parse with, with the place
// where it was found.
std::string failure_of(std::vector<std::string> args, const Settings& settings) {
    const Parsed parsed = parse(std::move(args), settings);
    const auto* error = std::get_if<RunnerError>(&parsed.outcome);
    // An error shown as a plain error line also gives this placeholder, so the callers check how
    // the failure is presented as well as its text.
    if (error == nullptr || error->shown != RunnerError::Shown::as_failure_report) return "<no failure>";
    // The recorded place must lie in the option table's source file; the line is left open so that
    // edits there do not break the tests.
    EXPECT_NE(error->location.find("option_table.cpp:"), std::string::npos) << error->location;
    return error->message;
}

// One rejected command line, the settings it is parsed with, and the whole message expected.
struct ErrorCase {
    std::vector<std::string> args;
    Settings settings;
    std::string message;
};

TEST(ParseOptions, ErrorsAreReportedWithTheirExactMessage) {
    // The start shared by the messages for unusable thread counts; each row adds the reason and
    // the closing bracket. Zero has a message of its own and does not use it.
    const std::string number = "argument for --test-threads must be a number > 0 (error: ";
    const std::string preview = " is only accepted on the preview channel with -Z unstable-options";
    const std::vector<ErrorCase> cases = {
        // Grammar.
        {{"--help", "--bogus"}, {}, "Unrecognized option: 'bogus'"},
        {{"--x"}, {}, "Unrecognized option: 'x'"},
        {{"--=v"}, {}, "Unrecognized option: ''"},
        {{"-qxh"}, {}, "Unrecognized option: 'x'"},
        {{"--quiet=yes"}, {}, "Option 'quiet' does not take an argument"},
        {{"--list="}, {}, "Option 'list' does not take an argument"},
        {{"--h=1"}, {}, "Option 'h' does not take an argument"},
        {{"--test-threads"}, {}, "Argument to option 'test-threads' missing"},
        {{"-Z"}, {}, "Argument to option 'Z' missing"},
        {{"--Z"}, {}, "Argument to option 'Z' missing"},
        {{"-q", "--quiet"}, {}, "Option 'quiet' given more than once"},
        {{"--q", "--exact", "--exact"}, {}, "Option 'exact' given more than once"},
        {{"-Zx", "-Zy"}, {}, "Option 'Z' given more than once"},
        {{"--nocapture", "--nocapture"}, {}, "Option 'nocapture' given more than once"},
        {{"--color", "auto", "--color=never", "--bogus"}, {}, "Unrecognized option: 'bogus'"},
        // Preview-only options.
        {{"-Z", "unstable-options"}, {}, "the option `Z` is only accepted on the preview channel"},
        {{"-Zbogus", "--shuffle"}, {}, "the option `Z` is only accepted on the preview channel"},
        {{"-Zbogus"}, kPreview, "Unrecognized option to `Z`"},
        {{"--force-run-in-process"}, {}, "The \"force-run-in-process\" flag" + preview},
        {{"--ensure-time", "--exclude-should-panic"}, {}, "The \"exclude-should-panic\" flag" + preview},
        {{"--ensure-time", "--fail-fast"}, {}, "The \"fail-fast\" flag" + preview},
        {{"--ensure-time", "--report-time"}, {}, "The \"report-time\" flag" + preview},
        {{"--ensure-time"}, {}, "The \"ensure-time\" flag" + preview},
        {{"--shuffle"}, {}, "The \"shuffle\" flag" + preview},
        {{"--shuffle-seed", "1"}, {}, "The \"shuffle-seed\" option" + preview},
        {{"--format", "json"}, {}, "The \"json\" format" + preview},
        {{"--format=junit"}, {}, "The \"junit\" format" + preview},
        // Values.
        {{"-Zunstable-options", "--shuffle-seed", "x"}, kPreview,
         "argument for --shuffle-seed must be a number (error: invalid digit found in string)"},
        {{"-Zunstable-options", "--shuffle-seed="}, kPreview,
         "argument for --shuffle-seed must be a number (error: cannot parse integer from empty string)"},
        {{"-Zunstable-options", "--shuffle-seed", "18446744073709551616"}, kPreview,
         "argument for --shuffle-seed must be a number (error: number too large to fit in target type)"},
        {{"--include-ignored", "--ignored"}, {}, "the options --include-ignored and --ignored are mutually exclusive"},
        {{"--test-threads", "0"}, {}, "argument for --test-threads must not be 0"},
        {{"--test-threads=+0"}, {}, "argument for --test-threads must not be 0"},
        {{"--test-threads", "000"}, {}, "argument for --test-threads must not be 0"},
        {{"--test-threads", "--list"}, {}, number + "invalid digit found in string)"},
        {{"--test-threads", "-1"}, {}, number + "invalid digit found in string)"},
        {{"--test-threads", "+"}, {}, number + "invalid digit found in string)"},
        {{"--test-threads", " 4"}, {}, number + "invalid digit found in string)"},
        {{"--test-threads", "++4"}, {}, number + "invalid digit found in string)"},
        {{"--test-threads="}, {}, number + "cannot parse integer from empty string)"},
        {{"--test-threads", "18446744073709551616"}, {}, number + "number too large to fit in target type)"},
        {{"--test-threads", "99999999999999999999x"}, {}, number + "number too large to fit in target type)"},
        {{"--color", "Always"}, {}, "argument for --color must be auto, always, or never (was Always)"},
        {{"--format", "xml"}, {}, "argument for --format must be pretty, terse, json or junit (was xml)"},
    };
    for (const ErrorCase& c : cases) {
        // Brackets keep the arguments apart in a failure message, so a leading space or an empty
        // value can be seen: `[--test-threads][ 4]`.
        std::string joined;
        for (const auto& arg : c.args) joined += "[" + arg + "]";
        const Parsed parsed = parse(c.args, c.settings);
        const auto* error = std::get_if<RunnerError>(&parsed.outcome);
        // Must be fatal, since the checks below dereference the pointer. The first row that parses
        // without an error therefore ends the whole table.
        ASSERT_NE(error, nullptr) << joined;
        EXPECT_EQ(error->message, c.message) << joined;
        EXPECT_EQ(error->shown, RunnerError::Shown::as_error_line) << joined;
        // Nothing may be printed before the error. For `--help --bogus` this means that the
        // unknown option wins and the help text does not appear.
        EXPECT_EQ(parsed.out, "") << joined;
    }
}

TEST(ParseOptions, NoArgumentsGiveTheDefaults) {
    const TestOptions o = parse_ok({});
    EXPECT_FALSE(o.list);
    EXPECT_TRUE(o.filters.empty());
    EXPECT_TRUE(o.run_tests);
    EXPECT_FALSE(o.run_benchmarks);
    // Running of ignored cases has three states: `no` leaves them out, `yes` is set by
    // --include-ignored and `only` by --ignored.
    EXPECT_EQ(o.run_ignored, caserun::RunIgnored::no);
    EXPECT_EQ(o.format, caserun::ReportFormat::pretty);
    EXPECT_EQ(o.color, caserun::ColorChoice::auto_);
    EXPECT_FALSE(o.nocapture);
    // The optional fields stay empty rather than taking a number, so code that uses the options
    // can tell a value that was not given from one that was.
    EXPECT_FALSE(o.test_threads);
    EXPECT_FALSE(o.time_options);
    EXPECT_FALSE(o.shuffle);
    EXPECT_FALSE(o.shuffle_seed);
    EXPECT_FALSE(o.logfile);
}

TEST(ParseOptions, FreeArgumentsAndRepeatedSkipKeepTheirOrder) {
    // `--skip` takes `x` from the next argument and `--y` from its own. A single `-` is a filter.
    // After `--` everything is a filter, even `--exact`, the empty argument and `-q`, which is why
    // exact stays off and the format stays pretty below.
    const TestOptions o = parse_ok({"b", "--skip", "x", "-", "--skip=--y", "a", "--", "--exact", "", "-q"});
    EXPECT_EQ(o.filters, (std::vector<std::string>{"b", "-", "a", "--exact", "", "-q"}));
    EXPECT_EQ(o.skip, (std::vector<std::string>{"x", "--y"}));
    EXPECT_FALSE(o.exact);
    EXPECT_EQ(o.format, caserun::ReportFormat::pretty);
}

TEST(ParseOptions, ValuesAreTakenAttachedOrFromTheNextArgument) {
    // One leading plus sign is accepted; a second one is refused, as the table of errors shows.
    EXPECT_EQ(parse_ok({"--test-threads=+4"}).test_threads, 4u);
    // The largest value of 64 unsigned bits still fits. One more is refused as too large.
    EXPECT_EQ(parse_ok({"--test-threads", "18446744073709551615"}).test_threads, 18446744073709551615u);
    // An option that needs a value takes the next argument whatever it looks like, so `-q` is the
    // file name here and does not ask for quiet output.
    EXPECT_EQ(parse_ok({"--logfile", "-q"}).logfile, "-q");
    EXPECT_EQ(parse_ok({"--color", "never"}).color, caserun::ColorChoice::never);
    EXPECT_EQ(parse_ok({"--color=always"}).color, caserun::ColorChoice::always);
    // An attached but empty value is still a value: the list holds one empty entry. `--skip` as
    // the last argument would have no value at all.
    EXPECT_EQ(parse_ok({"--skip="}).skip, std::vector<std::string>{""});
    // A short option taking a value ends its cluster.
    const TestOptions z = parse_ok({"-qZunstable-options", "--fail-fast"}, kPreview);
    EXPECT_TRUE(z.fail_fast);
    // The `q` ahead of `Z` in the same cluster keeps its effect: `-qZunstable-options` reads as
    // `-q` followed by `-Z unstable-options`.
    EXPECT_EQ(z.format, caserun::ReportFormat::terse);
    // Names of one letter are also accepted after two dashes, with the value attached by an equals
    // sign.
    EXPECT_TRUE(parse_ok({"--Z=unstable-options", "--fail-fast"}, kPreview).fail_fast);
    EXPECT_TRUE(parse_ok({"-Z", "unstable-options", "--fail-fast"}, kPreview).fail_fast);
}

TEST(ParseOptions, FormatFollowsQuietUnlessGiven) {
    using caserun::ReportFormat;
    EXPECT_EQ(parse_ok({"-q"}).format, ReportFormat::terse);
    // An explicit format wins over --quiet, even when it names the default.
    EXPECT_EQ(parse_ok({"--quiet", "--format", "pretty"}).format, ReportFormat::pretty);
    EXPECT_EQ(parse_ok({"--format", "terse"}).format, ReportFormat::terse);
    EXPECT_EQ(parse_ok({"-Zunstable-options", "-q", "--format", "json"}, kPreview).format, ReportFormat::json);
    EXPECT_EQ(parse_ok({"-Zunstable-options", "--format", "junit"}, kPreview).format, ReportFormat::junit);
}

TEST(ParseOptions, FlagsSetTheirFields) {
    // --no-capture and --nocapture are two spellings that set the same field; the second is
    // checked on its own below.
    const TestOptions o = parse_ok({"--list", "--exact", "--include-ignored", "--show-output", "--no-capture"});
    EXPECT_TRUE(o.list);
    EXPECT_TRUE(o.exact);
    EXPECT_EQ(o.run_ignored, caserun::RunIgnored::yes);
    EXPECT_TRUE(o.show_output);
    EXPECT_TRUE(o.nocapture);
    EXPECT_EQ(parse_ok({"--ignored"}).run_ignored, caserun::RunIgnored::only);
    EXPECT_TRUE(parse_ok({"--nocapture"}).nocapture);

    // Asking for benchmarks alone switches the tests off. Adding --test brings them back, so the
    // two flags together run both.
    const TestOptions bench = parse_ok({"--bench"});
    EXPECT_TRUE(bench.run_benchmarks);
    EXPECT_FALSE(bench.run_tests);
    const TestOptions both = parse_ok({"--bench", "--test"});
    EXPECT_TRUE(both.run_benchmarks);
    EXPECT_TRUE(both.run_tests);

    // These flags are refused without the preview setting and -Z, so both are given. The seed's
    // plus sign is dropped: `+42` is read as 42.
    const TestOptions preview = parse_ok({"-Zunstable-options", "--force-run-in-process", "--exclude-should-panic",
                                          "--fail-fast", "--shuffle", "--shuffle-seed", "+42"},
                                         kPreview);
    EXPECT_TRUE(preview.force_run_in_process);
    EXPECT_TRUE(preview.exclude_should_panic);
    EXPECT_TRUE(preview.fail_fast);
    EXPECT_TRUE(preview.shuffle);
    EXPECT_EQ(preview.shuffle_seed, 42u);
}

TEST(ParseOptions, HelpIsShownBeforeAnyValidation) {
    // Each list asks for help, and several also hold something that would be refused later: an
    // unknown colour or format, a bad -Z value, or a preview-only flag without -Z. Help wins over
    // those, though not over an option the parser does not know.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"-h", "--color", "blue"}, {"--help", "--shuffle"}, {"--h"}, {"-qh"}, {"--format=xml", "-Zbogus", "-h"}}) {
        const Parsed parsed = parse(args);
        EXPECT_TRUE(std::holds_alternative<caserun::HelpShown>(parsed.outcome)) << args.front();
        // The whole output must be the help text, with the name that parse put in front of the
        // arguments.
        EXPECT_EQ(parsed.out, caserun::help_text("prog"));
    }
}

TEST(ParseOptions, LogfileWarnsOnStandardOutputWithoutLineFeedOrOnStandardErrorForMachineFormats) {
    const Parsed parsed = parse({"--logfile", "run.log"});
    ASSERT_TRUE(std::holds_alternative<TestOptions>(parsed.outcome));
    EXPECT_EQ(std::get<TestOptions>(parsed.outcome).logfile, "run.log");
    // The exact comparison also guards the missing line feed: adding one to this output would fail
    // here, while the standard error form below must end with one.
    EXPECT_EQ(parsed.out, "warning: `--logfile` is deprecated");
    EXPECT_EQ(parsed.err, "");

    // JSON and JUnit need the preview options, so all three formats are parsed with them. Terse is
    // the one not meant for machines, and its warning stays on standard output.
    for (const char* format : {"terse", "json", "junit"}) {
        const Parsed formatted = parse({"-Zunstable-options", "--format", format, "--logfile=run.log"}, kPreview);
        const bool machine = std::string_view(format) != "terse";
        // Standard output must stay empty for the machine formats, because a warning mixed into it
        // would spoil the document a reader has to parse.
        EXPECT_EQ(formatted.out, machine ? "" : "warning: `--logfile` is deprecated") << format;
        EXPECT_EQ(formatted.err, machine ? "warning: `--logfile` is deprecated\n" : "") << format;
    }
}

TEST(ParseOptions, NoCaptureSettingCountsUnlessZero) {
    EXPECT_FALSE(parse_ok({}, {{"CASERUN_NOCAPTURE", "0"}}).nocapture);
    EXPECT_TRUE(parse_ok({}, {{"CASERUN_NOCAPTURE", "1"}}).nocapture);
    // Present but empty counts as set; of the values tried in this test, only `0` leaves capturing
    // on.
    EXPECT_TRUE(parse_ok({}, {{"CASERUN_NOCAPTURE", ""}}).nocapture);
    // The flag and the setting are not weighed against each other: a setting of `0` does not undo
    // a flag that was given.
    EXPECT_TRUE(parse_ok({"--no-capture"}, {{"CASERUN_NOCAPTURE", "0"}}).nocapture);
}

TEST(ParseOptions, ShuffleSettingsAreReadOnlyWithPreviewOptions) {
    Settings settings = kPreview;
    settings["CASERUN_SHUFFLE"] = "1";
    // A seed like this ends the parser when it is judged, so the success of the first parse shows
    // that it was left alone.
    settings["CASERUN_SHUFFLE_SEED"] = "not a number";
    // The preview setting is present but -Z is not, and that is enough to keep both shuffle
    // settings out.
    const TestOptions stable = parse_ok({}, settings);
    EXPECT_FALSE(stable.shuffle);
    EXPECT_FALSE(stable.shuffle_seed);

    settings["CASERUN_SHUFFLE_SEED"] = "+7";
    const TestOptions preview = parse_ok({"-Zunstable-options"}, settings);
    EXPECT_TRUE(preview.shuffle);
    EXPECT_EQ(preview.shuffle_seed, 7u);

    // A seed may remain set while shuffling is off; the two settings are taken separately.
    settings["CASERUN_SHUFFLE"] = "0";
    EXPECT_FALSE(parse_ok({"-Zunstable-options"}, settings).shuffle);
    // The command line wins over the settings.
    EXPECT_EQ(parse_ok({"-Zunstable-options", "--shuffle-seed=3"}, settings).shuffle_seed, 3u);
}

TEST(ParseOptions, MalformedShuffleSeedSettingEndsTheParser) {
    Settings settings = kPreview;
    settings["CASERUN_SHUFFLE_SEED"] = "x";
    EXPECT_EQ(failure_of({"-Zunstable-options"}, settings), "CASERUN_SHUFFLE_SEED is `x`, should be a number.");
    // The seed is unsigned: a plus sign is allowed, a minus sign is not.
    settings["CASERUN_SHUFFLE_SEED"] = "-1";
    EXPECT_EQ(failure_of({"-Zunstable-options"}, settings), "CASERUN_SHUFFLE_SEED is `-1`, should be a number.");
}

TEST(ParseOptions, ThresholdSettingsReplaceTheDefaults) {
    using std::chrono::milliseconds;
    Settings settings = kPreview;
    // The first number is the warning time and the second the critical time, in milliseconds. Here
    // too a plus sign is accepted.
    settings["CASERUN_TIME_INTEGRATION"] = "100,+200";
    // Equal times are allowed; only a warning time above the critical one is refused.
    settings["CASERUN_TIME_DOCTEST"] = "7,7";
    const TestOptions o = parse_ok({"-Zunstable-options", "--ensure-time"}, settings);
    ASSERT_TRUE(o.time_options);
    EXPECT_TRUE(o.time_options->error_on_excess);
    // No setting was given for unit cases, so they keep the defaults of 50 and 100 ms while the
    // other two kinds are replaced.
    EXPECT_EQ(o.time_options->unit.warn, milliseconds(50));
    EXPECT_EQ(o.time_options->unit.critical, milliseconds(100));
    EXPECT_EQ(o.time_options->integration.warn, milliseconds(100));
    EXPECT_EQ(o.time_options->integration.critical, milliseconds(200));
    EXPECT_EQ(o.time_options->doc_example.warn, milliseconds(7));
    EXPECT_EQ(o.time_options->doc_example.critical, milliseconds(7));

    const TestOptions report = parse_ok({"-Zunstable-options", "--report-time"}, kPreview);
    ASSERT_TRUE(report.time_options);
    // --report-time sets up the same thresholds as --ensure-time but does not turn a slow case
    // into an error.
    EXPECT_FALSE(report.time_options->error_on_excess);
    EXPECT_EQ(report.time_options->integration.critical, milliseconds(1000));

    // Without --report-time or --ensure-time the settings are not read at all.
    settings["CASERUN_TIME_UNIT"] = "500";
    const Parsed plain = parse({"-Zunstable-options"}, settings);
    EXPECT_FALSE(std::get<TestOptions>(plain.outcome).time_options);
    // The value `500` has no comma and would end the parser if it were judged. That it was not
    // even asked for is checked here through the recorded names.
    EXPECT_EQ(plain.read.count("CASERUN_TIME_UNIT"), 0u);
}

TEST(ParseOptions, MalformedThresholdSettingsEndTheParser) {
    struct Case {
        std::string name, value, message;
    };
    // The value is split at the first comma only: `1,2,3` gives `1` and `2,3`, and the second part
    // is then no number. A lone comma gives two empty parts, and blanks are not trimmed, so ` 1`
    // fails as well.
    const std::vector<Case> cases = {
        {"CASERUN_TIME_UNIT", "500",
         "Duration variable CASERUN_TIME_UNIT expected to have 2 numbers separated by comma, but got 500"},
        {"CASERUN_TIME_INTEGRATION", "2000,500", "Test execution warn time should be less or equal to the critical time"},
        {"CASERUN_TIME_DOCTEST", "1,x",
         "Duration value in variable CASERUN_TIME_DOCTEST is expected to be a number, but got x"},
        {"CASERUN_TIME_UNIT", " 1,2",
         "Duration value in variable CASERUN_TIME_UNIT is expected to be a number, but got  1"},
        {"CASERUN_TIME_UNIT", "1,2,3",
         "Duration value in variable CASERUN_TIME_UNIT is expected to be a number, but got 2,3"},
        {"CASERUN_TIME_UNIT", ",", "Duration value in variable CASERUN_TIME_UNIT is expected to be a number, but got "},
    };
    for (const Case& c : cases) {
        Settings settings = kPreview;
        settings[c.name] = c.value;
        EXPECT_EQ(failure_of({"-Zunstable-options", "--report-time"}, settings), c.message) << c.value;
    }
}

TEST(ParseOptions, HugeThresholdsStayInOrder) {
    Settings settings = kPreview;
    // The two largest values of 64 unsigned bits. Converted directly to a signed 64-bit count they
    // would become -2 and -1, which is what the check for a positive count catches.
    settings["CASERUN_TIME_UNIT"] = "18446744073709551614,18446744073709551615";
    const TestOptions o = parse_ok({"-Zunstable-options", "--report-time"}, settings);
    EXPECT_GT(o.time_options->unit.warn.count(), 0);
    // Equality is allowed, since both values may be cut to the same upper limit.
    EXPECT_LE(o.time_options->unit.warn, o.time_options->unit.critical);
}

// Thresholds are compared with times of the monotonic clock: a count of milliseconds that clock
// cannot hold is capped at the longest duration it holds.
TEST(ParseOptions, ThresholdsAreCappedAtTheLongestDurationTheClockHolds) {
    // Rounded down to whole milliseconds. For a clock counting nanoseconds in 64 signed bits this
    // is 9223372036854, so the first value tried is just one above the limit and the second far
    // beyond it.
    const auto longest = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::duration::max());
    for (const char* value : {"9223372036855,9223372036855", "18446744073709551615,18446744073709551615"}) {
        Settings settings = kPreview;
        settings["CASERUN_TIME_INTEGRATION"] = value;
        const TestOptions o = parse_ok({"-Zunstable-options", "--ensure-time"}, settings);
        EXPECT_EQ(o.time_options->integration.warn, longest) << value;
        EXPECT_EQ(o.time_options->integration.critical, longest) << value;
    }
}

// The sharding and result-file settings of the test-environment protocol are read on every parse,
// its filter on every parse without filters.
const std::set<std::string> kProtocol{"TEST_TOTAL_SHARDS", "TEST_SHARD_INDEX", "TEST_SHARD_STATUS_FILE",
                                      "CASERUN_JUNIT_FILE", "XML_OUTPUT_FILE", "TESTBRIDGE_TEST_ONLY"};

// Adds the names that a parse without filters reads anyway, so a test lists only what is
// particular to it. A parse with filters cannot use this, as it does not read
// TESTBRIDGE_TEST_ONLY.
std::set<std::string> with_protocol(std::set<std::string> names) {
    names.insert(kProtocol.begin(), kProtocol.end());
    return names;
}

TEST(ParseOptions, NeverReadsTheWorkerCountOrUnneededSettings) {
    const Parsed parsed = parse({"--no-capture", "--test-threads", "2"});
    // The sets are compared as a whole, so any new lookup in the parser shows up here.
    // CASERUN_NOCAPTURE is missing because the flag already decided it, and CASERUN_PREVIEW
    // because there is no -Z.
    EXPECT_EQ(parsed.read, with_protocol({"NO_COLOR", "CASERUN_FAIL_ON_EMPTY"}));
    const Parsed preview = parse({"-Zunstable-options", "--shuffle", "--shuffle-seed", "1"}, kPreview);
    // With --shuffle and --shuffle-seed both given, neither of their settings is looked up,
    // although the preview options are on.
    EXPECT_EQ(preview.read, with_protocol({"CASERUN_PREVIEW", "CASERUN_NOCAPTURE", "NO_COLOR", "CASERUN_FAIL_ON_EMPTY"}));
}

// The discovery's listing asks for the tags; a run never reads the setting.
TEST(ParseOptions, ListTagsSettingIsReadForAListingOnly) {
    EXPECT_TRUE(parse_ok({"--list"}, {{"CASERUN_LIST_TAGS", "1"}}).list_tags);
    EXPECT_FALSE(parse_ok({"--list"}, {{"CASERUN_LIST_TAGS", "0"}}).list_tags);
    // An empty value does not ask for tags, in contrast to CASERUN_NOCAPTURE, where it counts as
    // set.
    EXPECT_FALSE(parse_ok({"--list"}, {{"CASERUN_LIST_TAGS", ""}}).list_tags);
    EXPECT_FALSE(parse_ok({"--list"}).list_tags);
    const Parsed run = parse({}, {{"CASERUN_LIST_TAGS", "1"}});
    EXPECT_FALSE(run.read.contains("CASERUN_LIST_TAGS"));
    EXPECT_FALSE(std::get<TestOptions>(run.outcome).list_tags);
}

TEST(ParseOptions, JunitFileFromOurSettingElseBazels) {
    EXPECT_FALSE(parse_ok({}).junit_file);
    EXPECT_EQ(parse_ok({}, {{"XML_OUTPUT_FILE", "b.xml"}}).junit_file, "b.xml");
    // With both settings present, CASERUN_JUNIT_FILE decides.
    EXPECT_EQ(parse_ok({}, {{"CASERUN_JUNIT_FILE", "a.xml"}, {"XML_OUTPUT_FILE", "b.xml"}}).junit_file, "a.xml");
    // An empty setting counts as not given, so the search goes on to XML_OUTPUT_FILE instead of
    // ending with an empty path.
    EXPECT_EQ(parse_ok({}, {{"CASERUN_JUNIT_FILE", ""}, {"XML_OUTPUT_FILE", "b.xml"}}).junit_file, "b.xml");
    EXPECT_FALSE(parse_ok({}, {{"CASERUN_JUNIT_FILE", ""}}).junit_file);
}

TEST(ParseOptions, TheProtocolsFilterStandsInOnlyForFiltersNotGiven) {
    const Settings only{{"TESTBRIDGE_TEST_ONLY", "clean_startup"}};
    EXPECT_EQ(parse_ok({}, only).filters, std::vector<std::string>{"clean_startup"});
    // Options are not filters: --exact leaves the filter list empty, so the setting still supplies
    // it.
    EXPECT_EQ(parse_ok({"--exact"}, only).filters, std::vector<std::string>{"clean_startup"});
    EXPECT_EQ(parse_ok({"rejects"}, only).filters, std::vector<std::string>{"rejects"});
    // What follows `--` counts as a given filter even if it looks like an option, and so keeps the
    // setting out.
    EXPECT_EQ(parse_ok({"--", "-x"}, only).filters, std::vector<std::string>{"-x"});
    EXPECT_TRUE(parse_ok({}, {{"TESTBRIDGE_TEST_ONLY", ""}}).filters.empty());
    const Parsed given = parse({"rejects"}, only);
    // The filter on the command line is not merged with the setting; the setting is not even
    // looked up.
    EXPECT_EQ(given.read.count("TESTBRIDGE_TEST_ONLY"), 0u);
}

// Values that are not valid Unicode: a path is taken as the bytes it is; the runner's own
// settings count as absent; a name filter or a shard number is refused, naming its variable.
// The settings are read before the command line's values are judged: a malformed setting is
// met first, whatever else is wrong. Without -Z unstable-options the settings that end the runner
// are not read at all, so a preview-only flag is refused instead.
TEST(ParseOptions, SettingsAreJudgedBeforeTheCommandLinesValues) {
    Settings bad_thresholds = kPreview;
    bad_thresholds["CASERUN_TIME_UNIT"] = "500";
    const std::string missing_comma =
        "Duration variable CASERUN_TIME_UNIT expected to have 2 numbers separated by comma, but got 500";
    // Each list holds a fault that would be reported on its own: a seed that is no number, two
    // options that exclude each other, a thread count of zero, an unknown format. The malformed
    // threshold must still be the failure reported.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"-Zunstable-options", "--report-time", "--shuffle-seed", "x"},
             {"-Zunstable-options", "--ensure-time", "--include-ignored", "--ignored"},
             {"-Zunstable-options", "--report-time", "--test-threads", "0"},
             {"-Zunstable-options", "--report-time", "--format", "xml"}}) {
        EXPECT_EQ(failure_of(args, bad_thresholds), missing_comma) << args.back();
    }
    Settings bad_seed = kPreview;
    bad_seed["CASERUN_SHUFFLE_SEED"] = "x";
    EXPECT_EQ(failure_of({"-Zunstable-options", "--color", "sometimes"}, bad_seed),
              "CASERUN_SHUFFLE_SEED is `x`, should be a number.");

    // The same malformed threshold without -Z: the flag is refused with an ordinary error, and the
    // setting stays unread.
    const Parsed refused = parse({"--report-time"}, {{"CASERUN_TIME_UNIT", "500"}});
    ASSERT_TRUE(std::holds_alternative<RunnerError>(refused.outcome));
    EXPECT_EQ(std::get<RunnerError>(refused.outcome).message,
              "The \"report-time\" flag is only accepted on the preview channel with -Z unstable-options");
    EXPECT_EQ(refused.read.count("CASERUN_TIME_UNIT"), 0u);

    // The sharding settings need no preview option, so they come before the thread count on any
    // command line. Zero shards is reported here, not zero threads.
    const Parsed protocol = parse({"--test-threads", "0"}, {{"TEST_TOTAL_SHARDS", "0"}});
    ASSERT_TRUE(std::holds_alternative<RunnerError>(protocol.outcome));
    EXPECT_EQ(std::get<RunnerError>(protocol.outcome).message, "TEST_TOTAL_SHARDS is `0`, should be a positive integer.");
}

TEST(ParseOptions, SettingsThatAreNotValidUnicodeAreReadAsWhatTheyAre) {
    // The byte 0xFF does not occur in valid UTF-8, so one of them makes a value invalid. As a path
    // it must come back unchanged, byte for byte.
    const std::string bytes = "r\xff.xml";
    EXPECT_EQ(parse_ok({}, {{"CASERUN_JUNIT_FILE", bytes}}).junit_file, bytes);
    EXPECT_EQ(parse_ok({}, {{"XML_OUTPUT_FILE", bytes}}).junit_file, bytes);
    EXPECT_EQ(parse_ok({}, {{"TEST_SHARD_STATUS_FILE", bytes}}).shard_status_file, bytes);

    // A valid non-empty value would switch this on, so staying off shows that the invalid one is
    // treated as absent.
    EXPECT_FALSE(parse_ok({}, {{"CASERUN_NOCAPTURE", "\xff"}}).nocapture);
    EXPECT_FALSE(parse_ok({}, {{"NO_COLOR", "\xff"}}).no_color);
    Settings preview_shuffle = kPreview;
    preview_shuffle["CASERUN_SHUFFLE"] = "\xff";
    // The leading digit is not used: the value is dropped as a whole, and unlike a valid but
    // malformed seed it does not end the parser.
    preview_shuffle["CASERUN_SHUFFLE_SEED"] = "1\xff";
    const TestOptions shuffled = parse_ok({"-Zunstable-options"}, preview_shuffle);
    EXPECT_FALSE(shuffled.shuffle);
    EXPECT_FALSE(shuffled.shuffle_seed);
    // An unreadable preview setting leaves the preview channel off, so -Z is refused just as if
    // the setting were missing.
    const Parsed no_preview = parse({"-Zunstable-options"}, {{"CASERUN_PREVIEW", "\xff"}});
    ASSERT_TRUE(std::holds_alternative<RunnerError>(no_preview.outcome));
    EXPECT_EQ(std::get<RunnerError>(no_preview.outcome).message, "the option `Z` is only accepted on the preview channel");

    // Dropping these would silently change which cases run, so they end in an error. The last row
    // gives a usable total so that the shard index is the value at fault.
    const struct {
        const char* name;
        Settings settings;
    } refused[] = {
        {"TESTBRIDGE_TEST_ONLY", {{"TESTBRIDGE_TEST_ONLY", "clean\xff"}}},
        {"TEST_TOTAL_SHARDS", {{"TEST_TOTAL_SHARDS", "2\xff"}, {"TEST_SHARD_INDEX", "0"}}},
        {"TEST_SHARD_INDEX", {{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "\xff"}}},
    };
    for (const auto& row : refused) {
        const Parsed parsed = parse({}, row.settings);
        const auto* error = std::get_if<RunnerError>(&parsed.outcome);
        ASSERT_NE(error, nullptr) << row.name;
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix. How the invalid bytes are written after the quotation mark is left open.
        EXPECT_EQ(error->message.rfind(std::string(row.name) + " is not valid Unicode: \"", 0), 0u) << error->message;
    }
}

TEST(ParseOptions, NoColorCountsOnlyWhenNotEmptyAndOnlyForAuto) {
    EXPECT_FALSE(parse_ok({}).no_color);
    EXPECT_FALSE(parse_ok({}, {{"NO_COLOR", ""}}).no_color);
    EXPECT_TRUE(parse_ok({}, {{"NO_COLOR", "1"}}).no_color);
    // Any non-empty value counts, even `0`, which for CASERUN_NOCAPTURE would mean off.
    EXPECT_TRUE(parse_ok({"--color", "auto"}, {{"NO_COLOR", "0"}}).no_color);
    // With an explicit colour choice the setting has nothing to decide, so it is not looked up and
    // the field stays false.
    const Parsed always = parse({"--color", "always"}, {{"NO_COLOR", "1"}});
    EXPECT_EQ(always.read.count("NO_COLOR"), 0u);
    EXPECT_FALSE(std::get<TestOptions>(always.outcome).no_color);
}

TEST(ParseOptions, ShardSettings) {
    const TestOptions none = parse_ok({});
    EXPECT_FALSE(none.shard);
    EXPECT_FALSE(none.shard_status_file);

    // The index counts from zero, so 2 is the last of 3 shards. The settings are taken for a
    // listing as well as for a run.
    const TestOptions sharded = parse_ok(
        {"--list"}, {{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "2"}, {"TEST_SHARD_STATUS_FILE", "/t/s"}});
    ASSERT_TRUE(sharded.shard);
    EXPECT_EQ(sharded.shard->total, 3u);
    EXPECT_EQ(sharded.shard->index, 2u);
    EXPECT_EQ(sharded.shard_status_file, "/t/s");
    // An empty path means no status file, not a file with an empty name.
    EXPECT_FALSE(parse_ok({}, {{"TEST_SHARD_STATUS_FILE", ""}}).shard_status_file);

    // An index equal to the total is the first value out of range; the message repeats the total
    // so that both numbers can be compared.
    const Parsed bad = parse({}, {{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "2"}});
    const auto* error = std::get_if<RunnerError>(&bad.outcome);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message, "TEST_SHARD_INDEX is `2`, should be a number below TEST_TOTAL_SHARDS (2).");
}

TEST(TimeOptions, ThresholdsPerKind) {
    using std::chrono::milliseconds;
    // Only the unit thresholds are replaced; the other kinds must still give their defaults, which
    // shows that each kind picks its own pair.
    caserun::TimeOptions time;
    time.unit = {milliseconds(1), milliseconds(2)};
    EXPECT_EQ(time.thresholds_for(caserun::CaseKind::unit).critical, milliseconds(2));
    EXPECT_EQ(time.thresholds_for(caserun::CaseKind::integration).warn, milliseconds(500));
    EXPECT_EQ(time.thresholds_for(caserun::CaseKind::doc_example).critical, milliseconds(1000));
    // A case of unknown kind gets a pair of its own, 60 and 120 seconds, far longer than the
    // defaults of the named kinds.
    EXPECT_EQ(time.thresholds_for(caserun::CaseKind::unknown).warn, milliseconds(60000));
    EXPECT_EQ(time.thresholds_for(caserun::CaseKind::unknown).critical, milliseconds(120000));
}

}  // namespace
