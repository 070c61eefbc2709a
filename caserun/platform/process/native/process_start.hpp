// What each back end gives the common child code: program resolution, the start itself, and the
// child's process tree (an id of the tree's bookkeeping on POSIX, a job HANDLE on Windows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "caserun/platform/process/process.hpp"

namespace caserun::platform::native {

// A process just started, with the caller's ends of its three pipes.
struct StartedProcess {
    std::intptr_t pid = -1;   // the process id
    OwnedHandle process;      // none (POSIX), or the process HANDLE
    std::intptr_t tree = -1;  // a tree id (platform/process/native/tree_posix.hpp), or a job HANDLE
    PipeEnd stdin_pipe;
    PipeEnd stdout_pipe;
    PipeEnd stderr_pipe;
};

// The file to start for the command's program (see spawn), or NotFound "program not found".
Result<std::string> resolve_program(const Command& command);
// Starts `program` (resolved) with the command's arguments and environment, in a tree of its own.
Result<StartedProcess> start_process(const Command& command, const std::string& program);
// Ends every process still in the tree or started from it, and reaps them (see Child::end_tree). Bounded; harmless when they have all ended; safe from any thread, the
// interrupt's clean-up included.
TreeEnd end_tree(std::intptr_t tree);
// Lets go of the tree: closes the keeper's socket, which ends what is left of the tree, and forgets
// its bookkeeping (POSIX); closes the job handle (Windows).
void release_tree(std::intptr_t tree);

}  // namespace caserun::platform::native
