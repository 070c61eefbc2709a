// Locating the tool: its executable from the build's path variable or beside the running one, and
// the runner variable.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace suite {

// Prefix of the variables through which the build makes each executable's path known.
inline constexpr std::string_view kToolPathPrefix = "CASERUN_BIN_EXE_";

struct NotFoundError {
    std::string path;
};
// Rendering: LocateError { cause: Some(NotFoundError { path: "..." }) }
struct LocateError {
    std::optional<NotFoundError> cause;
};
std::string debug_string(const LocateError& error);

// No candidate for the tool at all: the tool path variable's name, and the names (prefix removed)
// of the tool path variables the environment holds, in its order.
struct ToolUnset {
    std::string variable;
    std::vector<std::string> available;
};
// The two-line message: "`<variable>` is unset", then a help line listing `available` or, when
// there are none, pointing to integration suites.
std::string unset_message(const ToolUnset& unset);

// Where the tool starts: the program, and the arguments before the tool's own (with a runner in
// force, its further words and the tool's path).
struct LocatedTool {
    std::string program;
    std::vector<std::string> args;
};

// Finds the executable of `tool_name` (the tool path variable, made absolute, else next to the
// running executable, skipping a `deps` directory), and applies the runner variable. Fails by
// its result only: ToolUnset without a candidate, a LocateError for a candidate that is not a
// regular file.
std::variant<LocatedTool, ToolUnset, LocateError> locate_tool(std::string_view tool_name);

// The runner variable's name for this build's platform triple:
// CASERUN_TARGET_X86_64_UNKNOWN_LINUX_GNU_RUNNER, CASERUN_TARGET_X86_64_PC_WINDOWS_GNU_RUNNER.
std::string runner_variable_name();

// Splits a runner value at every single blank ("a  b" gives "a", "", "b"; "" gives one empty word).
std::vector<std::string> split_runner_words(std::string_view value);

}  // namespace suite
