// The process environment through environ, getenv, setenv and unsetenv.
#include "caserun/platform/system/environment.hpp"

#include <cstdlib>
#include <cstring>


extern char** environ;

namespace caserun::platform {

std::optional<std::string> get_env(std::string_view name) {
    // getenv would match "A=B" against the variable A whose value starts with "B=".
    if (!check_env_name(name)) return std::nullopt;
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

Result<void> set_env(std::string_view name, std::string_view value) {
    if (auto checked = check_env_name(name); !checked) return checked;
    if (value.find('\0') != std::string_view::npos)
        return IoError::with_message(ErrorKind::InvalidInput, "nul byte found in provided data");
    if (::setenv(std::string(name).c_str(), std::string(value).c_str(), 1) != 0) return IoError::last_os_error();
    return {};
}

Result<void> remove_env(std::string_view name) {
    if (auto checked = check_env_name(name); !checked) return checked;
    if (::unsetenv(std::string(name).c_str()) != 0) return IoError::last_os_error();
    return {};
}

std::vector<std::pair<std::string, std::string>> list_env() {
    std::vector<std::pair<std::string, std::string>> vars;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        // A name may itself begin with '=' (some shells make such entries), so the split
        // starts looking after the first byte.
        const auto split = text.empty() ? std::string_view::npos : text.find('=', 1);
        if (split == std::string_view::npos) continue;
        vars.emplace_back(std::string(text.substr(0, split)), std::string(text.substr(split + 1)));
    }
    return vars;
}

}  // namespace caserun::platform
