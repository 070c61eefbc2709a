// A path as the POSIX calls take it.
#pragma once

#include <string>
#include <string_view>

#include "caserun/platform/error/result.hpp"

namespace caserun::platform::posix {

// The path as a C string, or the error for one the system could never name: a nul byte would end
// it early, and the call would act on another file.
inline Result<std::string> c_path(std::string_view path) {
    if (path.find('\0') != std::string_view::npos)
        return IoError::with_message(ErrorKind::InvalidInput, "path contains a nul byte");
    return std::string(path);
}

}  // namespace caserun::platform::posix
