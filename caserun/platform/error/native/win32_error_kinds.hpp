// The categories of Win32 error codes.
#pragma once

#include <cstdint>

#include "caserun/platform/error/io_error.hpp"

namespace caserun::platform {

// The category of a Win32 (GetLastError) or Winsock error code; Uncategorized for codes
// without one. Pure, so it is the same table on every build.
ErrorKind win32_error_kind(std::int64_t code);

}  // namespace caserun::platform
