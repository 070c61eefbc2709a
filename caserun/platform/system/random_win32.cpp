// The secure random source on Windows: BCryptGenRandom with the system's preferred generator.
#include "caserun/platform/system/random.hpp"

#include <algorithm>

#include "caserun/platform/native/win32.hpp"

#include <bcrypt.h>

namespace caserun::platform {

// Fills the buffer in chunks of at most 1 GiB and stops at the first chunk that fails; an empty
// buffer succeeds without a call.
Result<void> fill_secure_random(std::span<std::byte> buffer) {
    while (!buffer.empty()) {
        // The length parameter is a 32-bit ULONG, so the size is capped before the cast could
        // truncate it: a 3 GiB buffer takes three rounds.
        const ULONG size = static_cast<ULONG>(std::min<std::size_t>(buffer.size(), 1u << 30));
        const NTSTATUS status = ::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(buffer.data()), size,
                                                  BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (!BCRYPT_SUCCESS(status)) return IoError::with_message(ErrorKind::Other, "BCryptGenRandom failed");
        buffer = buffer.subspan(size);
    }
    return {};
}

}  // namespace caserun::platform
