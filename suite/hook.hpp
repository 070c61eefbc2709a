// Running `vorn plugin-session-start`: locating the tool, the command, the run and its output.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/system/environment.hpp"
#include "platform/process/process.hpp"
#include "platform/error/result.hpp"

namespace suite {

using platform::ExitStatus;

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

// The located tool: the program to start and the arguments that go before the tool's own.
struct LocatedTool {
    std::string program;
    std::vector<std::string> args;
};

// Finds the executable of `tool_name` (the tool path variable, made absolute, else next to the running
// executable, skipping a `deps` directory), and applies the runner variable. With no candidate at
// all it ends the case with the two-line message; a candidate that is not a regular file gives a
// LocateError.
std::variant<LocatedTool, LocateError> locate_tool(std::string_view tool_name);

// The runner variable's name for this build's platform triple:
// CASERUN_TARGET_X86_64_UNKNOWN_LINUX_GNU_RUNNER, CASERUN_TARGET_X86_64_PC_WINDOWS_GNU_RUNNER.
std::string runner_variable_name();

// Splits a runner value at every single blank ("a  b" gives "a", "", "b"; "" gives one empty word).
std::vector<std::string> split_runner_words(std::string_view value);

// The configured command of one run.
class HookCommand {
public:
    std::string program;
    std::vector<std::string> args;
    // One entry per name, ordered and compared as the platform compares names; nothing removes.
    std::map<std::string, std::optional<std::string>, platform::EnvNameLess> env_changes;
    std::optional<std::string> stdin_bytes;

    HookCommand& arg(std::string value);
    HookCommand& set_env(std::string_view name, std::string_view value);
    HookCommand& remove_env(std::string_view name);
    HookCommand& set_stdin(std::string_view payload);   // copied
    HookCommand& set_stdin(std::string&& payload);      // taken over
};

// Locates `vorn` (ending the case with "vorn binary must be built: <LocateError>" when the
// candidate is no regular file), appends plugin-session-start, sets ZAV_HOME, HOME and
// USERPROFILE to the home, and removes VORN_HANDOFF_CHILD, ZAV_TRAMPOLINE_GUARD,
// VORN_ECHO_COMMUNE, VORN_SKIP_RESUME and CLAUDE_CODE_TEAM_NAME.
HookCommand build_hook_command(std::string_view home);

struct HookOutput {
    ExitStatus status;
    std::string stdout_bytes;
    std::string stderr_bytes;
};

// Runs the command to completion: starts the child in a process tree of its own, feeds the
// payload, drains both outputs, waits for the child. Returns the start or wait error. The case
// ends instead when a helper thread cannot be started ("failed to spawn thread: ..."), when an
// output cannot be read (so that an absence check never passes on output that was never seen),
// when CASERUN_TOOL_TIMEOUT is set and the run outlasts it, and when the tool has exited but
// something it started still holds an output open 5 s later; after those last two the tool's
// whole tree has been ended.
platform::Result<HookOutput> run_hook(const HookCommand& command);

}  // namespace suite
