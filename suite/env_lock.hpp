// The process's one environment lock, held by every case body from its first step to its last.
#pragma once

#include <mutex>

namespace suite {

// The one lock that lets only one case body run at a time. A case that fails still releases it,
// and the next case takes it like any other.
extern std::mutex ENV_LOCK;

}  // namespace suite
