// The command-line parser: the command line and the settings read into TestOptions, or the help.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "caserun/run/command_line.hpp"
#include "caserun/run/setting_reader.hpp"
#include "caserun/run/test_options.hpp"

namespace caserun {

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

}  // namespace caserun
