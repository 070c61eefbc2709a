// How many cases a run keeps going at once.
#include "caserun/run/worker_count.hpp"

namespace caserun {

std::size_t worker_count(const TestOptions& options, std::size_t processors) {
    if (options.test_threads) return *options.test_threads;
    return processors == 0 ? 1 : processors;
}

}  // namespace caserun
