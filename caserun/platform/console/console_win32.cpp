// The standard streams and the console on Windows: writes, terminal test, text attributes.
#include "caserun/platform/console/console.hpp"

#include <algorithm>

#include <io.h>

#include "caserun/platform/native/win32.hpp"

namespace caserun::platform {

namespace {

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return ::GetConsoleMode(handle, &mode) != 0;
}

// A console takes UTF-16 through WriteConsoleW; through WriteFile it would read the bytes in
// its own code page and garble everything beyond ASCII.
Result<void> write_console(HANDLE handle, std::string_view bytes) {
    const std::wstring text = win32::to_wide(bytes);
    std::wstring_view rest = text;
    while (!rest.empty()) {
        DWORD count = 0;
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 8192));
        if (!::WriteConsoleW(handle, rest.data(), wanted, &count, nullptr)) return IoError::last_os_error();
        if (count == 0) return IoError::with_message(ErrorKind::WriteZero, "failed to write whole buffer");
        rest.remove_prefix(count);
    }
    return {};
}

Result<void> write_std(DWORD which, std::string_view bytes) {
    const HANDLE handle = ::GetStdHandle(which);
    // A process without that stream (no console, nothing redirected) has nowhere to write to;
    // the text is dropped as if written.
    if (!win32::is_valid_handle(handle)) return {};
    if (is_console(handle)) return write_console(handle, bytes);
    return win32::write_all(handle, bytes);
}

// The name of the pipe behind the handle, without its leading backslash.
std::string pipe_name(HANDLE handle) {
    // FILE_NAME_INFO holds the length in bytes and then the name, not terminated.
    alignas(FILE_NAME_INFO) char buffer[sizeof(FILE_NAME_INFO) + MAX_PATH * sizeof(wchar_t)];
    if (!::GetFileInformationByHandleEx(handle, FileNameInfo, buffer, sizeof buffer)) return {};
    const auto* info = reinterpret_cast<const FILE_NAME_INFO*>(buffer);
    std::wstring_view name(info->FileName, info->FileNameLength / sizeof(wchar_t));
    while (!name.empty() && name.front() == L'\\') name.remove_prefix(1);
    return win32::from_wide(name);
}

}  // namespace

void hold_closed_standard_streams() {}

Result<void> write_stdout(std::string_view bytes) { return write_std(STD_OUTPUT_HANDLE, bytes); }

Result<void> write_stderr(std::string_view bytes) { return write_std(STD_ERROR_HANDLE, bytes); }

Result<void> join_stderr_to_stdout() {
    if (!::SetStdHandle(STD_ERROR_HANDLE, ::GetStdHandle(STD_OUTPUT_HANDLE))) return IoError::last_os_error();
    // The C runtime keeps descriptors of its own: its standard error (where abort() writes) follows too.
    if (::_dup2(1, 2) != 0) return IoError::with_message(ErrorKind::Other, "cannot join standard error to standard output");
    return {};
}

bool stdout_is_terminal() {
    const HANDLE handle = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (!win32::is_valid_handle(handle)) return false;
    if (is_console(handle)) return true;
    return ::GetFileType(handle) == FILE_TYPE_PIPE && is_msys_pty_pipe_name(pipe_name(handle));
}

std::optional<std::uint16_t> console_text_attributes() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_OUTPUT_HANDLE), &info)) return std::nullopt;
    return info.wAttributes;
}

void set_console_text_attributes(std::uint16_t attributes) {
    ::SetConsoleTextAttribute(::GetStdHandle(STD_OUTPUT_HANDLE), attributes);
}

bool has_windows_console() { return true; }

}  // namespace caserun::platform
