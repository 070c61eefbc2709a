// Win32 error codes as IoError categories and messages.
#include "caserun/platform/error/io_error.hpp"

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <string>

#include "caserun/platform/error/native/win32_error_kinds.hpp"
#include "caserun/platform/text/wtf8.hpp"

namespace caserun::platform {

// Gives Win32 codes their category and message text. The category comes from a
// platform-independent table; the message is asked of the system as UTF-16, checked, converted and
// trimmed, with a substitute text naming the code when that fails.
ErrorKind kind_of_os_code(std::int64_t code) { return win32_error_kind(code); }

std::string message_of_os_code(std::int64_t code) {
    wchar_t buffer[2048];
    // Ignoring inserts leaves placeholders such as %1 in the text as they are; no arguments are
    // passed to fill them.
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                          static_cast<DWORD>(code), 0, buffer, 2048, nullptr);
    if (length == 0) {
        // Read first, because building the string below could overwrite the thread's last error.
        const DWORD lookup_error = ::GetLastError();
        return "OS Error " + std::to_string(code) + " (FormatMessageW() returned error " +
               std::to_string(lookup_error) + ")";
    }
    const std::u16string units(buffer, buffer + length);
    if (!is_well_formed_utf16(units)) {
        return "OS Error " + std::to_string(code) + " (FormatMessageW() returned invalid UTF-16)";
    }
    std::string message = wtf8_from_utf16(units);
    // System messages usually end in a line break: "Access is denied.\r\n" becomes "Access is
    // denied.".
    while (!message.empty() && (message.back() == ' ' || message.back() == '\t' || message.back() == '\r' ||
                                message.back() == '\n')) {
        message.pop_back();
    }
    return message;
}

IoError IoError::last_os_error() { return from_os(static_cast<std::int64_t>(::GetLastError())); }

}  // namespace caserun::platform
