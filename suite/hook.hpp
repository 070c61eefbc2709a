// Running `vorn plugin-session-start`: locating the tool, the command, the run and its output.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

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

// Finds the executable of `tool_name` (the tool path variable, made absolute, else next to the running
// executable, skipping a `deps` directory), and applies the runner variable. With no candidate at
// all it ends the case with the two-line message; a candidate that is not a regular file gives a
// LocateError. The command holds the program and the arguments that go before the tool's own.
std::variant<caserun::platform::Command, LocateError> locate_tool(std::string_view tool_name);

// The runner variable's name for this build's platform triple:
// CASERUN_TARGET_X86_64_UNKNOWN_LINUX_GNU_RUNNER, CASERUN_TARGET_X86_64_PC_WINDOWS_GNU_RUNNER.
std::string runner_variable_name();

// Splits a runner value at every single blank ("a  b" gives "a", "", "b"; "" gives one empty word).
std::vector<std::string> split_runner_words(std::string_view value);

// The configured command of one run: the platform's command, built by its methods (arg, set_env,
// remove_env, set_stdin), from locating the tool to starting it.
using HookCommand = caserun::platform::Command;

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
// payload, drains both outputs, waits for the child, and ends whatever it left running (saying so
// in one note line on the case's output). Every failure ends the case, none is returned, since a
// case has nothing to do with an error but report it: the start or the wait failing ("failed to
// run vorn plugin-session-start: ..."), a helper thread refused ("failed to spawn thread: ..."),
// an output that cannot be read (so that an absence check never passes on output that was never
// seen), a run that outlasts CASERUN_TOOL_TIMEOUT, and a tool that exited while something it
// started still holds an output open 5 s later; after those last two the tool's whole tree has
// been ended.
HookOutput run_hook(const HookCommand& command);

}  // namespace suite
