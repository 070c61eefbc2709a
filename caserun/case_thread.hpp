// The threads cases run on: their stack size, and the helper that starts a thread inheriting the
// starting thread's capture target and failure record.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "caserun/platform/error/result.hpp"
#include "caserun/platform/system/thread.hpp"

namespace caserun {

// The smallest stack a case thread gets: twice the least on which a failing case of the suite
// still writes its report with a full backtrace. That least is 28 KiB in the optimised build and
// 40 KiB under AddressSanitizer, the hungriest; Windows reserves stacks in steps of 64 KiB. A
// smaller CASERUN_MIN_STACK is raised to it, so the run ends with a report, not a stack overflow.
inline constexpr std::size_t kStackFloor = 80 * 1024;

// The stack size a CASERUN_MIN_STACK value asks for: 2 MiB when it is absent, empty, 0 or not a
// decimal number that fits; at least kStackFloor.
std::size_t stack_size_from_setting(const std::optional<std::string>& value);

// The default stack size of case threads and of threads started through the helper: the size
// CASERUN_MIN_STACK asks for, read once, at the first call.
std::size_t thread_stack_size();

// Starts a thread that inherits the calling thread's capture target (and so prints into the same
// case's captured output) and its record of non-fatal check failures (so that they fail the
// case). Use it for every thread a case starts. The thread's name for failure
// reports is `name`, or "<unnamed>" when empty.
platform::Result<platform::Thread> spawn_thread(std::string name, std::function<void()> body);

}  // namespace caserun
