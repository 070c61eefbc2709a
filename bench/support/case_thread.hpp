// A peer's case body run as the suite's runner runs a case: on a thread of its own.
#pragma once

#include <functional>
#include <string>

namespace bench {

// With BENCH_THREAD_PER_CASE set, runs the body on a new thread named after the case (its first
// 15 bytes, as the system keeps them) with a 2 MiB stack, and joins it; otherwise on the calling
// thread. Ends the process when the thread cannot be made.
void run_case_body(const std::string& name, const std::function<void()>& body);

}  // namespace bench
