// POSIX process trees, each under a keeper of its own (native/keeper_posix.hpp): the start of the
// keeper and its tool, the tool's exit status as the keeper tells it, and the descriptor that
// wakes when the keeper has something to say. end_tree and release_tree are in process_start.hpp.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

#include "caserun/platform/error/result.hpp"
#include "caserun/platform/process/native/keeper_posix.hpp"
#include "caserun/platform/process/process.hpp"

namespace caserun::platform::native {

struct StartedTree {
    std::intptr_t tree = -1;  // for the functions below, end_tree and release_tree
    pid_t tool = -1;
};

// Starts the keeper, which starts the tool as `plan` says, and returns once the tool's program
// runs (as the tool's own process tells it). The plan's descriptors are the keeper's copies to
// take; the caller closes its own afterwards. Errors: the keeper's start (a thread or a process
// the system refuses), or the tool's (the exec's errno, say).
Result<StartedTree> start_tree(const ToolPlan& plan);

// The tool's exit status once the keeper has told it; with `block`, waits for it without a time
// limit. A keeper that died before telling it (killed from outside) took the tool with it: the
// tool is then reported killed by SIGKILL, its parent-death signal. Safe beside end_tree on
// another thread.
Result<std::optional<ExitStatus>> tool_status(std::intptr_t tree, bool block);

// Readable when the keeper has said something (or hung up): poll it, then ask tool_status.
int tree_descriptor(std::intptr_t tree);

// Lets every keeper that waits between runs go, and returns once they have all exited and been
// reaped (a few seconds at most). Tests that look at this process's children and descriptors.
void release_idle_keepers();

// Tests: the keepers find their children by reading every process, as on a kernel without the
// per-thread children lists. Also set by a non-empty CASERUN_FULL_PROCESS_SCAN at the first start.
void force_full_process_scan(bool on);

}  // namespace caserun::platform::native
