// The process environment through the Win32 environment calls, values as WTF-8.
#include "caserun/platform/system/environment.hpp"

#include <cwchar>

#include "caserun/platform/native/win32.hpp"

namespace caserun::platform {

// Reads, changes and lists variables through wide Win32 calls, converting between WTF-8 and UTF-16
// on the way in and out. A name that fails check_env_name reads as absent, but is an error when
// setting or removing.
std::optional<std::string> get_env(std::string_view name) {
    if (!check_env_name(name)) return std::nullopt;
    const std::wstring wide_name = win32::to_wide(name);
    std::wstring value(256, L'\0');
    while (true) {
        // A variable holding the empty text also returns 0; only the error code tells them apart.
        ::SetLastError(ERROR_SUCCESS);
        const DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) {
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        // On success the length leaves out the terminator, so it is below the buffer size. A
        // 300-unit value first returns 301 against 256; the buffer grows to 301 and the next call
        // returns 300. It loops because the value may grow between calls.
        if (length < value.size()) {
            value.resize(length);
            return win32::from_wide(value);
        }
        value.resize(length);  // the needed size, terminator included
    }
}

Result<void> set_env(std::string_view name, std::string_view value) {
    if (auto checked = check_env_name(name); !checked) return checked;
    if (value.find('\0') != std::string_view::npos)
        return IoError::with_message(ErrorKind::InvalidInput, "nul byte found in provided data");
    if (!::SetEnvironmentVariableW(win32::to_wide(name).c_str(), win32::to_wide(value).c_str()))
        return IoError::last_os_error();
    return {};
}

Result<void> remove_env(std::string_view name) {
    if (auto checked = check_env_name(name); !checked) return checked;
    // A null value deletes the variable; one already absent counts as removed, as with unsetenv.
    if (!::SetEnvironmentVariableW(win32::to_wide(name).c_str(), nullptr) && ::GetLastError() != ERROR_ENVVAR_NOT_FOUND)
        return IoError::last_os_error();
    return {};
}

std::vector<std::pair<std::string, std::string>> list_env() {
    std::vector<std::pair<std::string, std::string>> vars;
    for (const auto& [name, value] : win32::environment_variables())
        vars.emplace_back(win32::from_wide(name), win32::from_wide(value));
    return vars;
}

}  // namespace caserun::platform
