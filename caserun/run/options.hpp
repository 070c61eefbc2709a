// The command-line parser: the command line and the settings read into TestOptions, or the help.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "caserun/run/runner_error.hpp"
#include "caserun/run/setting_reader.hpp"
#include "caserun/run/test_options.hpp"

namespace caserun {

// The three outcomes of parsing.
struct HelpShown {};
using ParseOutcome = std::variant<TestOptions, HelpShown, RunnerError>;

// Parses the whole argument list (args[0] is the program name): the grammar
// (read_command_line); help, which is shown before anything else is judged; -Z
// (preview_enabled); then the rules of option_table(), in the order its Option states. Help is
// written to `out` (standard output in the real entry). The --logfile warning goes to `out`
// without a line feed for the console formats, which start with one; for json and junit, whose
// output must parse, it goes to `err` (standard error) as a line of its own. The first error is
// returned: a malformed shuffle-seed or threshold setting as an abnormal ending, before any value
// of the command line is judged; a setting of the test-environment protocol that cannot be used
// (a filter or shard number that is not text, shard settings that name no shard) as an error
// message, like a bad command line.
ParseOutcome parse_options(const std::vector<std::string>& args, const SettingReader& settings,
                           const std::function<void(std::string_view)>& out,
                           const std::function<void(std::string_view)>& err);

// Reads the settings of how a run runs its cases, when it starts (never for a listing): the
// worker count unless --test-threads gave it (CASERUN_TEST_THREADS, a positive integer), then
// CASERUN_RETRIES, CASERUN_CASE_TIMEOUT and CASERUN_ISOLATION. The first that cannot be used is
// an abnormal ending ("CASERUN_RETRIES is `abc`, should be a non-negative integer.").
std::optional<RunnerError> apply_run_settings(const SettingReader& settings, TestOptions& options);

}  // namespace caserun
