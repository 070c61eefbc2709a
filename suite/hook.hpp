// Running `vorn plugin-session-start`: locating the tool, the command, the run and its output.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "caserun/platform/process/chunked_bytes.hpp"
#include "caserun/platform/process/command.hpp"
#include "caserun/platform/process/process.hpp"

namespace suite {

using caserun::platform::ExitStatus;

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

// The configured command of one run: the platform's command, built by its methods (arg, set_env,
// remove_env, set_stdin), from locating the tool to starting it.
using HookCommand = caserun::platform::Command;

// What a case gives the tool besides its home: its own variables, set in this order after the
// builder's changes (so a name the builder removed comes back with the case's value), and the
// event on standard input.
struct HookRequest {
    std::vector<std::pair<std::string_view, std::string_view>> variables;
    std::string event;
};

// The command, built here and nowhere else: locates `vorn` (ending the case with unset_message,
// or with "vorn binary must be built: <LocateError>" when the candidate is no regular file),
// appends plugin-session-start, sets ZAV_HOME, HOME and USERPROFILE to the home, and removes
// VORN_HANDOFF_CHILD, ZAV_TRAMPOLINE_GUARD, VORN_ECHO_COMMUNE, VORN_SKIP_RESUME and
// CLAUDE_CODE_TEAM_NAME; then, given a request, the case's variables and its event.
HookCommand build_hook_command(std::string_view home);
HookCommand build_hook_command(std::string_view home, const HookRequest& request);

struct HookOutput {
    ExitStatus status;
    std::string stdout_bytes;
    std::string stderr_bytes;
};

// Runs the command to completion through the command-line kit (caserun::run, under the label
// "vorn plugin-session-start"): starts the child in a process tree of its own, feeds the
// payload, drains both outputs, waits for the child, and ends whatever it left running (saying so
// in one note line on the case's output). Every failure ends the case, none is returned, since a
// case has nothing to do with an error but report it: the start or the wait failing ("failed to
// run vorn plugin-session-start: ..."), a helper thread refused ("failed to spawn thread: ..."),
// an output that cannot be read (so that an absence check never passes on output that was never
// seen), a run that outlasts CASERUN_TOOL_TIMEOUT, and a tool that exited while something it
// started still holds an output open 5 s later; after those last two the tool's whole tree has
// been ended.
HookOutput run_hook(const HookCommand& command);

// The same run, with both outputs as they were read, in chunks: for a caller that converts them
// without ever holding them whole twice (ToolTexts).
struct HookPieces {
    ExitStatus status;
    caserun::platform::ChunkedBytes stdout_bytes;
    caserun::platform::ChunkedBytes stderr_bytes;
};
HookPieces run_hook_pieces(const HookCommand& command);

}  // namespace suite
