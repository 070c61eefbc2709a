// A path as the Win32 calls take it.
#pragma once

#include <string>
#include <string_view>

#include "caserun/platform/error/result.hpp"
#include "caserun/platform/native/win32.hpp"

namespace caserun::platform::win32 {

// The path in UTF-16, or the error for one the system could never name: a nul byte would end it
// early, and the call would act on another file.
inline Result<std::wstring> wide_path(std::string_view path) {
    if (path.find('\0') != std::string_view::npos)
        return IoError::with_message(ErrorKind::InvalidInput, "path contains a nul byte");
    return to_wide(path);
}

}  // namespace caserun::platform::win32
