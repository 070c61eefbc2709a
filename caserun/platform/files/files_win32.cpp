// Files and directories through the Win32 file calls; paths are WTF-8.
#include "caserun/platform/files/files.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "caserun/platform/files/native/path_win32.hpp"
#include "caserun/platform/native/win32.hpp"

namespace caserun::platform {

namespace {

using win32::wide_path;

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Calls a query of the form (buffer, size) -> length that returns the needed size, terminator
// included, when the buffer is too small.
template <class Query>
Result<std::string> query_string(Query query) {
    std::wstring buffer(MAX_PATH + 1, L'\0');
    while (true) {
        const DWORD length = query(buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return IoError::last_os_error();
        if (length < buffer.size()) {
            buffer.resize(length);
            return win32::from_wide(buffer);
        }
        buffer.resize(length);
    }
}

// Clears the read-only attribute, which makes deleting a file, or on some systems a folder, fail
// with ERROR_ACCESS_DENIED; the error is restored when that was not the cause.
bool cleared_read_only(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
        ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
        return true;
    }
    ::SetLastError(ERROR_ACCESS_DENIED);
    return false;
}

Result<void> delete_file(const std::wstring& path) {
    if (::DeleteFileW(path.c_str())) return {};
    if (::GetLastError() == ERROR_ACCESS_DENIED && cleared_read_only(path) && ::DeleteFileW(path.c_str())) return {};
    return IoError::last_os_error();
}

Result<void> delete_dir(const std::wstring& path) {
    if (::RemoveDirectoryW(path.c_str())) return {};
    if (::GetLastError() == ERROR_ACCESS_DENIED && cleared_read_only(path) && ::RemoveDirectoryW(path.c_str())) return {};
    return IoError::last_os_error();
}

// The path in the form that lifts the MAX_PATH limit: absolute, with backslashes only, behind
// \\?\ (a share behind \\?\UNC\).
Result<std::wstring> extended_path(const std::wstring& path) {
    if (path.starts_with(L"\\\\?\\")) return path;
    const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return IoError::last_os_error();
    std::wstring full(needed, L'\0');
    const DWORD length = ::GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return IoError::last_os_error();
    full.resize(length);
    while (full.size() > 3 && full.back() == L'\\') full.pop_back();
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// The first entry that could not be removed; later failures are usually its consequence.
struct FirstFailure {
    std::optional<RemoveError> error;
    void note(std::string path, IoError cause) {
        if (!error) error = RemoveError{std::move(path), std::move(cause)};
    }
};

// One folder on the way down: its name in its parent and the subfolders still to empty.
struct Level {
    std::wstring name;
    std::vector<std::wstring> subfolders;
};

// Reads every name of the folder, removes what is not a folder (a link to a folder included: it
// goes itself, never followed) and returns the subfolders. The search handle is closed before
// anything is removed, so one handle at most is open at a time.
std::vector<std::wstring> empty_files(const std::wstring& path, const std::function<std::string(const std::wstring&)>& shown,
                                      FirstFailure& failure) {
    std::vector<WIN32_FIND_DATAW> entries;
    WIN32_FIND_DATAW entry{};
    const HANDLE search = ::FindFirstFileW((path + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        if (::GetLastError() != ERROR_FILE_NOT_FOUND) failure.note(shown(path), IoError::last_os_error());
        return {};
    }
    do {
        const std::wstring_view name(entry.cFileName);
        if (name != L"." && name != L"..") entries.push_back(entry);
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);

    std::vector<std::wstring> subfolders;
    for (const auto& found : entries) {
        const std::wstring child = path + L"\\" + found.cFileName;
        const bool is_dir = found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        const bool is_link = found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
        if (is_dir && !is_link) {
            subfolders.emplace_back(found.cFileName);
            continue;
        }
        auto removed = is_dir ? delete_dir(child) : delete_file(child);
        if (!removed) failure.note(shown(child), removed.error());
    }
    return subfolders;
}

// Removes the folder at top (an extended path) and everything below it. The way down is kept on
// the heap, not on the call stack, and only the path of the current folder is held: one
// growing and shrinking text, whatever the depth.
void remove_tree(const std::wstring& top, const std::function<std::string(const std::wstring&)>& shown,
                 FirstFailure& failure) {
    std::wstring path = top;
    std::vector<Level> levels;
    levels.push_back(Level{{}, empty_files(path, shown, failure)});
    while (true) {
        Level& level = levels.back();
        if (!level.subfolders.empty()) {
            std::wstring name = std::move(level.subfolders.back());
            level.subfolders.pop_back();
            path += L"\\" + name;
            std::vector<std::wstring> subfolders = empty_files(path, shown, failure);
            levels.push_back(Level{std::move(name), std::move(subfolders)});
            continue;
        }
        if (auto removed = delete_dir(path); !removed) failure.note(shown(path), removed.error());
        if (levels.size() == 1) return;
        path.resize(path.size() - level.name.size() - 1);
        levels.pop_back();
    }
}

}  // namespace

char path_separator() { return '\\'; }

std::string_view executable_suffix() { return ".exe"; }

bool is_absolute_path(std::string_view path) {
    if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) return true;  // \\server\share, \\?\...
    const bool drive = path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return drive && path[1] == ':' && is_separator(path[2]);
}

std::string temp_dir() {
    auto dir = query_string([](wchar_t* buffer, DWORD size) { return ::GetTempPathW(size, buffer); });
    if (!dir) return ".";
    std::string text = std::move(dir).value();
    // "C:\" keeps its separator: without it the path would name the drive's current directory.
    while (text.size() > 1 && is_separator(text.back()) && !(text.size() == 3 && text[1] == ':')) text.pop_back();
    return text;
}

Result<std::string> current_dir() {
    return query_string([](wchar_t* buffer, DWORD size) { return ::GetCurrentDirectoryW(size, buffer); });
}

Result<std::string> absolute_path(std::string_view path) {
    const std::wstring wide = win32::to_wide(path);
    return query_string([&](wchar_t* buffer, DWORD size) { return ::GetFullPathNameW(wide.c_str(), size, buffer, nullptr); });
}

Result<std::string> current_exe() {
    std::wstring buffer(MAX_PATH + 1, L'\0');
    while (true) {
        // A path that does not fit is cut short, with ERROR_INSUFFICIENT_BUFFER.
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return IoError::last_os_error();
        if (length < buffer.size() && ::GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            buffer.resize(length);
            return win32::from_wide(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::uint32_t process_id() { return ::GetCurrentProcessId(); }

Result<void> create_dir(std::string_view path, Access) {
    auto name = wide_path(path);
    if (!name) return name.error();
    // Fails on any entry of the name, a junction or link included, and never goes through it.
    if (!::CreateDirectoryW(name.value().c_str(), nullptr)) return IoError::last_os_error();
    return {};
}

Result<std::string> read_file(std::string_view path) {
    auto name = wide_path(path);
    if (!name) return name.error();
    const win32::Handle file(::CreateFileW(name.value().c_str(), GENERIC_READ,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return IoError::last_os_error();
    std::string content;
    char buffer[65536];
    while (true) {
        DWORD count = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &count, nullptr)) return IoError::last_os_error();
        if (count == 0) return content;
        content.append(buffer, count);
    }
}

std::optional<RemoveError> remove_dir_all(std::string_view path) {
    const std::string given(path);
    auto name = wide_path(path);
    if (!name) return RemoveError{given, name.error()};
    auto extended = extended_path(name.value());
    if (!extended) return RemoveError{given, extended.error()};
    const std::wstring& top = extended.value();
    const DWORD attributes = ::GetFileAttributesW(top.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return RemoveError{given, IoError::last_os_error()};
    // The top itself may be a link: then only the link goes.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        auto removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? delete_dir(top) : delete_file(top);
        if (!removed) return RemoveError{given, removed.error()};
        return std::nullopt;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return RemoveError{given, IoError::from_os(ERROR_DIRECTORY)};
    // Errors name entries the way the caller named the top.
    const auto shown = [&](const std::wstring& entry) { return given + win32::from_wide(entry.substr(top.size())); };
    FirstFailure failure;
    remove_tree(top, shown, failure);
    return failure.error;
}

Result<Metadata> metadata(std::string_view path) {
    auto name = wide_path(path);
    if (!name) return name.error();
    // Opening the file follows links to their target; asking for no access right works even
    // for files others hold open, and the backup flag lets directories open too.
    const win32::Handle file(::CreateFileW(name.value().c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    if (file.valid()) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (!::GetFileInformationByHandle(file.get(), &info)) return IoError::last_os_error();
        attributes = info.dwFileAttributes;
    } else if (::GetLastError() == ERROR_SHARING_VIOLATION) {
        attributes = ::GetFileAttributesW(name.value().c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return IoError::last_os_error();
    } else {
        return IoError::last_os_error();
    }
    const bool is_dir = attributes & FILE_ATTRIBUTE_DIRECTORY;
    return Metadata{is_dir, !is_dir};
}

Result<void> rename_file(std::string_view from, std::string_view to) {
    auto from_name = wide_path(from);
    if (!from_name) return from_name.error();
    auto to_name = wide_path(to);
    if (!to_name) return to_name.error();
    // Without MOVEFILE_REPLACE_EXISTING an existing target would make the move fail.
    if (!::MoveFileExW(from_name.value().c_str(), to_name.value().c_str(), MOVEFILE_REPLACE_EXISTING))
        return IoError::last_os_error();
    return {};
}

Result<void> rename_dir_new(std::string_view from, std::string_view to) {
    auto from_name = wide_path(from);
    if (!from_name) return from_name.error();
    auto to_name = wide_path(to);
    if (!to_name) return to_name.error();
    if (!::MoveFileExW(from_name.value().c_str(), to_name.value().c_str(), 0)) return IoError::last_os_error();
    return {};
}

Result<void> remove_empty_dir(std::string_view path) {
    auto name = wide_path(path);
    if (!name) return name.error();
    if (!::RemoveDirectoryW(name.value().c_str())) return IoError::last_os_error();
    return {};
}

Result<void> remove_file(std::string_view path) {
    auto name = wide_path(path);
    if (!name) return name.error();
    return delete_file(name.value());
}

Result<OutputFile> OutputFile::create(std::string_view path) {
    auto name = wide_path(path);
    if (!name) return name.error();
    win32::Handle file(::CreateFileW(name.value().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return IoError::last_os_error();
    return OutputFile::adopt(file.take());
}

Result<void> OutputFile::write_all(std::string_view bytes) {
    return win32::write_all(win32::handle_of(file_), bytes);
}

Result<void> create_marker_file(std::string_view path) {
    auto name = wide_path(path);
    if (!name) return name.error();
    // OPEN_ALWAYS, not CREATE_ALWAYS: what is there is cut only once it is known to be a plain
    // disk file; FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, never its target.
    const win32::Handle file(::CreateFileW(name.value().c_str(), GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) return IoError::last_os_error();
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(file.get()) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file.get(), &info))
        return IoError::with_message(ErrorKind::InvalidData, "not a regular file");
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return IoError::with_message(ErrorKind::InvalidInput, "a symbolic link, which is not followed");
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return IoError::with_message(ErrorKind::InvalidData, "not a regular file");
    if ((info.nFileSizeHigh != 0 || info.nFileSizeLow != 0) && !::SetEndOfFile(file.get())) return IoError::last_os_error();
    return {};
}

}  // namespace caserun::platform
