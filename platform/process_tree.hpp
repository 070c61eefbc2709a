// The back ends' view of a child's process tree: a process group id (POSIX) or a job HANDLE
// (Windows), as the common child code keeps it.
#pragma once

#include <cstdint>

namespace platform::tree {

// Adds a new tree to the live ones an interrupt ends. Defined with the common child code.
void remember(std::intptr_t tree);
// Ends every process still in the tree. Defined per platform.
void end(std::intptr_t tree);
// Lets go of the tree without ending it (closes the job handle on Windows). Defined per platform.
void release(std::intptr_t tree);

}  // namespace platform::tree
