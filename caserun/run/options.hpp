// TestOptions: the runner's parsed command line and settings, and the parser.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "caserun/case.hpp"
#include "caserun/settings.hpp"
#include "caserun/run/setting_value.hpp"
#include "caserun/run/shard.hpp"

namespace caserun {

enum class RunIgnored { no, yes, only };
enum class ColorChoice { auto_, always, never };
enum class ReportFormat { pretty, terse, json, junit };

struct TimeThresholds {
    std::chrono::milliseconds warn;
    std::chrono::milliseconds critical;
};

struct TimeOptions {
    bool error_on_excess = false;
    TimeThresholds unit{std::chrono::milliseconds(50), std::chrono::milliseconds(100)};
    TimeThresholds integration{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
    TimeThresholds doc_example{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};

    // The thresholds for a kind; unknown always gets warn 60 s, critical 120 s.
    TimeThresholds thresholds_for(CaseKind kind) const;
};

struct TestOptions {
    bool list = false;
    std::vector<std::string> filters;
    bool exact = false;
    std::vector<std::string> skip;
    RunIgnored run_ignored = RunIgnored::no;
    bool exclude_should_panic = false;
    bool run_tests = true;
    bool run_benchmarks = false;
    bool force_run_in_process = false;
    std::optional<std::string> logfile;
    bool nocapture = false;
    std::optional<std::size_t> test_threads;
    ColorChoice color = ColorChoice::auto_;
    // NO_COLOR is set and not empty (read only when color is auto): auto then gives no colour.
    bool no_color = false;
    ReportFormat format = ReportFormat::pretty;
    bool show_output = false;
    std::optional<TimeOptions> time_options;
    bool shuffle = false;
    std::optional<std::uint64_t> shuffle_seed;
    bool fail_fast = false;
    // The test-environment protocol: the shard to run, and the file that says this executable
    // shards (created before any case runs).
    std::optional<Shard> shard;
    std::optional<std::string> shard_status_file;
    // Where a run also writes its JUnit document: CASERUN_JUNIT_FILE, else XML_OUTPUT_FILE.
    std::optional<std::string> junit_file;
    // CASERUN_FAIL_ON_EMPTY: a run whose selection holds no case fails instead of passing.
    bool fail_on_empty = false;
};

inline constexpr std::string_view kPreviewChannel = "the preview channel";

// Reads an environment setting's bytes as the platform holds them; nothing when absent. Tests
// pass their own; the default reads the process environment. Path settings are taken as they
// are, since a path may hold any bytes the platform allows.
using SettingReader = std::function<std::optional<std::string>(std::string_view name)>;
SettingReader process_settings();

// The runner's own settings as text: a value that is not valid Unicode counts as absent.
std::optional<std::string> text_setting(const SettingReader& settings, std::string_view name);

// A setting of the test-environment protocol that must be text (a name filter, a shard number):
// nothing when absent, or a message naming the variable when its value is not valid Unicode.
SettingValue<std::optional<std::string>> protocol_text_setting(const SettingReader& settings, std::string_view name);

// The three outcomes of parsing.
struct HelpShown {};
struct ParseError {
    std::string message;  // without the "error: " prefix
};
using ParseOutcome = std::variant<TestOptions, HelpShown, ParseError>;

// Parses the whole argument list (args[0] is the program name). Help is written to `out`
// (standard output in the real entry). The --logfile warning goes to `out` without a line feed
// for the console formats, which start with one; for json and junit, whose output must parse,
// it goes to `err` (standard error) as a line of its own. A malformed shuffle-seed or threshold
// setting ends abnormally through fail(). Shard settings that name no shard are an error message.
ParseOutcome parse_options(const std::vector<std::string>& args, const SettingReader& settings,
                           const std::function<void(std::string_view)>& out,
                           const std::function<void(std::string_view)>& err);

// The help text for a program name, exactly as --help prints it.
std::string help_text(std::string_view program);

}  // namespace caserun
