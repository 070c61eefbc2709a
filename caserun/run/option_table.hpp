// The runner's options: names, value hints and help texts, shared by the parser and the help.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace caserun {

enum class OptionArg { none, single, repeated };

struct OptionInfo {
    char short_name;             // '\0' when the option has none
    std::string_view long_name;  // empty when the option has none
    std::string_view hint;       // the value's hint; empty for flags
    OptionArg arg;
    std::string_view help;
    bool listed = true;  // false for options the help leaves out

    // The name used in messages about the option as a whole: the long name, else the short one.
    std::string display_name() const { return long_name.empty() ? std::string(1, short_name) : std::string(long_name); }
};

// The phrase that names where the preview-only options are accepted, in their refusals.
inline constexpr std::string_view kPreviewChannel = "the preview channel";

// In help order; the unlisted options come last.
inline constexpr std::array<OptionInfo, 24> kOptionTable{{
    {'\0', "include-ignored", "", OptionArg::none, "Run ignored and not ignored tests"},
    {'\0', "ignored", "", OptionArg::none, "Run only ignored tests"},
    {'\0', "force-run-in-process", "", OptionArg::none,
     "Forces tests to run in-process even in builds where a failure aborts the whole process"},
    {'\0', "exclude-should-panic", "", OptionArg::none,
     "Excludes tests that are expected to fail (those with an expected_failure)"},
    {'\0', "test", "", OptionArg::none, "Run tests and not benchmarks"},
    {'\0', "bench", "", OptionArg::none, "Run benchmarks instead of tests"},
    {'\0', "list", "", OptionArg::none, "List all tests and benchmarks"},
    {'\0', "fail-fast", "", OptionArg::none, "Don't start new tests after the first failure"},
    {'h', "help", "", OptionArg::none, "Display this message"},
    {'\0', "logfile", "PATH", OptionArg::single, "Write logs to the specified file (deprecated)"},
    {'\0', "no-capture", "", OptionArg::none,
     "don't capture stdout/stderr of each task, allow printing directly"},
    {'\0', "test-threads", "n_threads", OptionArg::single,
     "Number of threads used for running tests in parallel"},
    {'\0', "skip", "FILTER", OptionArg::repeated,
     "Skip tests whose names contain FILTER (this flag can be used multiple times)"},
    {'q', "quiet", "", OptionArg::none,
     "Display one character per test instead of one line. Alias to --format=terse"},
    {'\0', "exact", "", OptionArg::none, "Exactly match filters rather than by substring"},
    {'\0', "color", "auto|always|never", OptionArg::single,
     "Configure coloring of output:\n"
     "auto   = colorize if stdout is a tty and tests are run on serially (default);\n"
     "always = always colorize output;\n"
     "never  = never colorize output;\n"},
    {'\0', "format", "pretty|terse|json|junit", OptionArg::single,
     "Configure formatting of output:\n"
     "pretty = Print verbose output;\n"
     "terse  = Display one character per test;\n"
     "json   = Output a json document;\n"
     "junit  = Output a JUnit document"},
    {'\0', "show-output", "", OptionArg::none, "Show captured stdout of successful tests"},
    {'Z', "", "unstable-options", OptionArg::single,
     "Enable preview-only flags:\n"
     "unstable-options = Allow use of experimental features"},
    {'\0', "report-time", "", OptionArg::none,
     "Show execution time of each test.\n"
     "\n"
     "Threshold values for colorized output can be configured via\n"
     "`CASERUN_TIME_UNIT`, `CASERUN_TIME_INTEGRATION` and\n"
     "`CASERUN_TIME_DOCTEST` environment variables.\n"
     "\n"
     "Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
     "Durations must be specified in milliseconds, e.g. `500,2000` means that the warn time\n"
     "is 0.5 seconds, and the critical time is 2 seconds.\n"
     "\n"
     "Not available for --format=terse"},
    {'\0', "ensure-time", "", OptionArg::none,
     "Treat excess of the test execution time limit as error.\n"
     "\n"
     "Threshold values for this option can be configured via\n"
     "`CASERUN_TIME_UNIT`, `CASERUN_TIME_INTEGRATION` and\n"
     "`CASERUN_TIME_DOCTEST` environment variables.\n"
     "\n"
     "Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
     "\n"
     "`CRITICAL_TIME` here means the limit that should not be exceeded by test."},
    {'\0', "shuffle", "", OptionArg::none, "Run tests in random order"},
    {'\0', "shuffle-seed", "SEED", OptionArg::single,
     "Run tests in random order; seed the random number generator with SEED"},
    {'\0', "nocapture", "", OptionArg::none, "Deprecated, use `--no-capture`", false},
}};

// An option of kOptionTable named in the code, by its long name or, when it has none, by its
// letter. The index is found while compiling: a name the table lacks does not compile.
struct OptionName {
    consteval OptionName(const char* name) : index(index_of(name)) {}

    std::size_t index;

private:
    static consteval std::size_t index_of(std::string_view name) {
        for (std::size_t i = 0; i < kOptionTable.size(); ++i) {
            const OptionInfo& option = kOptionTable[i];
            if (option.long_name.empty() ? name.size() == 1 && name[0] == option.short_name : name == option.long_name)
                return i;
        }
        throw "no option of that name";  // reached only while compiling, where it is an error
    }
};

}  // namespace caserun
