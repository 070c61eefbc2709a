// The system's secure random source.
#pragma once

#include <cstddef>
#include <span>

#include "caserun/platform/error/result.hpp"

namespace caserun::platform {

// Fills the buffer from the OS's secure random source (getrandom, BCryptGenRandom).
Result<void> fill_secure_random(std::span<std::byte> buffer);

}  // namespace caserun::platform
