// POSIX bookkeeping of process trees between a start, the waits and the tree's end: which pids
// are children some Child still owns, and when each tree began.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace caserun::platform::native {

// Before a start: makes the process a child subreaper (once; Linux), counts a start in flight
// and returns the moment the start began, in the clock ticks since boot that the system records
// as each process's start: every process of the new tree started no earlier.
std::uint64_t begin_start();
// After it: the started child (-1 when the start failed) is owned by a Child from now on, and
// its tree, led by it, began at `began`. Ends the start in flight. The tree's id for end_tree and
// release_tree (-1 when the start failed).
std::intptr_t end_start(pid_t pid, std::uint64_t began);
// The pid was reaped by its Child: it is nobody's any more.
void forget_child(pid_t pid);

// Tests: finds this process's children by reading every process, as on a kernel without the
// per-thread children lists. Also set by a non-empty CASERUN_FULL_PROCESS_SCAN at the first use.
void force_full_process_scan(bool on);

}  // namespace caserun::platform::native
