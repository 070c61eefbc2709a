// How many cases a run keeps going at once.
#pragma once

#include <cstddef>

#include "caserun/platform/system/thread.hpp"
#include "caserun/run/test_options.hpp"

namespace caserun {

// The options' worker count (--test-threads, else the setting read when the run started); else
// `processors`, the number of logical processors, or 1 when the system reports none.
std::size_t worker_count(const TestOptions& options, std::size_t processors = platform::available_parallelism());

}  // namespace caserun
