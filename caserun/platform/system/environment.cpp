// Environment rules shared by every platform: valid names, and values read as text.
#include "caserun/platform/system/environment.hpp"

#include "caserun/platform/text/text.hpp"

namespace caserun::platform {

// Holds the name test that the platform sources' get, set and remove calls share, and a text-only
// read built on get_env.
Result<void> check_env_name(std::string_view name) {
    if (name.empty()) return IoError::with_message(ErrorKind::InvalidInput, "environment variable name is empty");
    // The system calls take NUL-terminated names, so "A\0B" would otherwise act on the variable A.
    if (name.find('\0') != std::string_view::npos)
        return IoError::with_message(ErrorKind::InvalidInput, "nul byte found in provided data");
    if (name.find('=') != std::string_view::npos)
        return IoError::with_message(ErrorKind::InvalidInput, "environment variable name contains '='");
    return {};
}

std::optional<std::string> get_env_text(std::string_view name) {
    auto value = get_env(name);
    // Invalid text looks the same as an absent variable here; get_env tells them apart.
    if (value && !is_valid_utf8(*value)) return std::nullopt;
    return value;
}

}  // namespace caserun::platform
