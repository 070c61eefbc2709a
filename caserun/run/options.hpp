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
#include "caserun/run/command_line.hpp"
#include "caserun/run/setting_reader.hpp"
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

// The three outcomes of parsing.
struct HelpShown {};
using ParseOutcome = std::variant<TestOptions, HelpShown, ParseError>;

// Parses the whole argument list (args[0] is the program name): the grammar (read_command_line);
// help, which is shown before anything else is judged; -Z; the settings (apply_settings); the
// command line's flags and values (apply_flags). Help is written to `out` (standard output in
// the real entry). The --logfile warning goes to `out` without a line feed
// for the console formats, which start with one; for json and junit, whose output must parse,
// it goes to `err` (standard error) as a line of its own. A malformed shuffle-seed or threshold
// setting ends abnormally through fail(), before any value of the command line is judged; a
// setting of the test-environment protocol that cannot be used (a filter or shard number that is
// not text, shard settings that name no shard) is an error message, like a bad command line.
ParseOutcome parse_options(const std::vector<std::string>& args, const SettingReader& settings,
                           const std::function<void(std::string_view)>& out,
                           const std::function<void(std::string_view)>& err);

// The help text for a program name, exactly as --help prints it.
std::string help_text(std::string_view program);

}  // namespace caserun
