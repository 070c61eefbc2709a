// The back ends' view of a child's process tree: a process group id (POSIX) or a job HANDLE
// (Windows), as the common child code keeps it.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/io_error.hpp"

namespace platform::tree {

// The lock of the live trees. A start holds it from before its child exists until the child's
// tree is remembered, so that end_all_trees never misses a tree that is being started.
// Defined with the common child code, like the two below.
std::unique_lock<std::mutex> hold();
// True once end_all_trees has run: no child may start any more.
bool closed(const std::unique_lock<std::mutex>& held);
// The error of a start refused because the trees are closed.
IoError refused_start();
// Adds a new tree to the live ones an interrupt ends.
void remember(std::intptr_t tree, const std::unique_lock<std::mutex>& held);
// Ends every process still in the tree. Defined per platform.
void end(std::intptr_t tree);
// Lets go of the tree without ending it (closes the job handle on Windows). Defined per platform.
void release(std::intptr_t tree);

}  // namespace platform::tree
