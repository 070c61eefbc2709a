// Running the hook command to completion: its exit status and both outputs.
#pragma once

#include <string>

#include "caserun/platform/process/chunked_bytes.hpp"
#include "caserun/platform/process/process.hpp"
#include "suite/hook_command.hpp"

namespace suite {

using caserun::platform::ExitStatus;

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
