// POSIX bookkeeping of process trees between a start, the waits and the tree's end: which pids
// are children some Child still owns, and each tree's mark and start time.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace caserun::platform::native {

// The variable every start sets in the child's environment to a value of its own, so that the
// processes of one tree can be told from another's after they left its group or session.
inline constexpr std::string_view kTreeMarkVariable = "PROCESS_TREE_MARK";

// Before a start: makes the process a child subreaper (once; Linux), counts a start in flight
// and returns the new tree's mark value.
std::string begin_start();
// After it: the started child (-1 when the start failed) is owned by a Child from now on, and
// its tree, led by it, has `mark`. Ends the start in flight. The tree's id for end_tree and
// release_tree (-1 when the start failed).
std::intptr_t end_start(pid_t pid, const std::string& mark);
// The pid was reaped by its Child: it is nobody's any more.
void forget_child(pid_t pid);

}  // namespace caserun::platform::native
