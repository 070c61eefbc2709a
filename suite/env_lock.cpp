// The process's one environment lock, held by every case body from its first step to its last.
#include "suite/env_lock.hpp"

namespace suite {

// Constant-initialised: it exists, unlocked, before any code runs.
std::mutex ENV_LOCK;

}  // namespace suite
