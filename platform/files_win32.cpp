// Files and directories through the Win32 file calls; paths are WTF-8.
#include "platform/files.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/win32.hpp"

namespace platform {

namespace {

// Wraps the Win32 wide-character file calls for callers that pass narrow paths. wide_path converts
// a path on the way in, and from_wide converts text the system returns. Most failures are reported
// through the thread's last error, so no other system call may come between the failing one and
// IoError::last_os_error. Recursive removal goes from remove_dir_all, which settles the cases of
// the top path, to remove_tree and delete_file. OutputFile owns one open handle in native_, with
// -1 for none, and closes it when destroyed or assigned over.
bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// A path as the system wants it, or the error for one it could never name.
Result<std::wstring> wide_path(std::string_view path) {
    // The system calls take terminated strings: "a\0b" would be read as "a", a different path.
    if (path.find('\0') != std::string_view::npos)
        return IoError::with_message(ErrorKind::InvalidInput, "path contains a nul byte");
    return win32::to_wide(path);
}

// Calls a query of the form (buffer, size) -> length that returns the needed size, terminator
// included, when the buffer is too small.
template <class Query>
Result<std::string> query_string(Query query) {
    std::wstring buffer(MAX_PATH + 1, L'\0');
    while (true) {
        const DWORD length = query(buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return IoError::last_os_error();
        // On success the length leaves out the terminator, so it is below the buffer size. A
        // 300-character result returns 301 for the first buffer of 261; the second call, with 301,
        // returns 300 and ends the loop.
        if (length < buffer.size()) {
            buffer.resize(length);
            return win32::from_wide(buffer);
        }
        buffer.resize(length);
    }
}

Result<void> delete_file(const std::wstring& path) {
    if (::DeleteFileW(path.c_str())) return {};
    // A read-only file can only go once the attribute is cleared.
    if (::GetLastError() == ERROR_ACCESS_DENIED) {
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
            ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) && ::DeleteFileW(path.c_str())) {
            return {};
        }
        ::SetLastError(ERROR_ACCESS_DENIED);
    }
    // Either the first DeleteFileW error or the access-denied code put back above, since the
    // attribute calls may have overwritten it.
    return IoError::last_os_error();
}

// Removes the directory and everything below it. A link inside the tree (a symbolic link or a
// junction, both reparse points) is removed itself, never followed.
Result<void> remove_tree(const std::wstring& path) {
    WIN32_FIND_DATAW entry{};
    const HANDLE search = ::FindFirstFileW((path + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return IoError::last_os_error();
    Result<void> result;
    do {
        const std::wstring_view name(entry.cFileName);
        if (name == L"." || name == L"..") continue;
        const std::wstring child = path + L"\\" + entry.cFileName;
        const bool is_dir = entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        // A junction or directory link carries both attributes, so both are tested: the directory
        // attribute alone would send the walk into the link's target.
        const bool is_link = entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
        Result<void> removed;
        if (is_dir && !is_link) {
            removed = remove_tree(child);
        } else if (is_dir) {
            // RemoveDirectoryW takes away a directory link itself and leaves its target untouched;
            // DeleteFileW does not accept one.
            if (!::RemoveDirectoryW(child.c_str())) removed = IoError::last_os_error();
        } else {
            removed = delete_file(child);
        }
        // The first error is kept for the caller, but the loop goes on and removes what it can.
        if (!removed && result) result = removed;
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
    // With an entry left the directory is not empty, so trying to remove it would only replace the
    // real error.
    if (!result) return result;
    // The search handle must be closed before this, as an open one keeps the directory in place.
    if (!::RemoveDirectoryW(path.c_str())) return IoError::last_os_error();
    return {};
}

}  // namespace

char path_separator() { return '\\'; }

std::string_view executable_suffix() { return ".exe"; }

bool is_absolute_path(std::string_view path) {
    if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) return true;  // \\server\share, \\?\...
    // "C:/x" is absolute; "C:x" depends on the drive's current directory and "\x" on the current
    // drive, so both are relative. The size check guards the indexing here and in the return
    // below.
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

Result<std::string> current_exe() {
    // query_string does not fit here: GetModuleFileNameW never tells the needed size, so the
    // buffer grows by doubling, 261 to 522 and on.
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

Result<void> create_dir(std::string_view path, bool) {
    auto name = wide_path(path);
    if (!name) return name.error();
    // With no security attributes the directory takes its access rights from its parent. An
    // existing directory is an error, as is a missing parent.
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

Result<void> remove_dir_all(std::string_view path) {
    auto name = wide_path(path);
    if (!name) return name.error();
    const std::wstring& wide = name.value();
    // These are the attributes of the path itself: a link is not followed, so the test below can
    // see it.
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return IoError::last_os_error();
    // The top itself may be a link: then only the link goes.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        const BOOL removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? ::RemoveDirectoryW(wide.c_str())
                                                                     : ::DeleteFileW(wide.c_str());
        if (!removed) return IoError::last_os_error();
        return {};
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return IoError::from_os(ERROR_DIRECTORY);
    return remove_tree(wide);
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
        // The attributes can be asked for by path, without a handle of our own. Unlike the open
        // above, this does not follow a link.
        attributes = ::GetFileAttributesW(name.value().c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return IoError::last_os_error();
    } else {
        return IoError::last_os_error();
    }
    const bool is_dir = attributes & FILE_ATTRIBUTE_DIRECTORY;
    // Whatever is not a directory counts as a file, so exactly one of the two flags is set.
    return Metadata{is_dir, !is_dir};
}

Result<void> win32::write_all(HANDLE handle, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD count = 0;
        // WriteFile takes a 32-bit count. Without the cap of 1 GiB a block of exactly 4 GiB would
        // be cast to 0; with it, 2.5 GiB go out as 1, 1 and 0.5.
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (!::WriteFile(handle, bytes.data(), wanted, &count, nullptr)) return IoError::last_os_error();
        // Success without progress would make the loop run forever.
        if (count == 0) return IoError::with_message(ErrorKind::WriteZero, "failed to write whole buffer");
        bytes.remove_prefix(count);
    }
    return {};
}

// -1 is also the value of INVALID_HANDLE_VALUE. The source gives up its handle, so only one object
// closes it.
OutputFile::OutputFile(OutputFile&& other) noexcept : native_(std::exchange(other.native_, -1)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    // Without this test a move onto itself would close the handle and then keep it.
    if (this != &other) {
        if (native_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(native_));
        native_ = std::exchange(other.native_, -1);
    }
    return *this;
}

OutputFile::~OutputFile() {
    if (native_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(native_));
}

// A file cannot be moved to another volume this way, as MOVEFILE_COPY_ALLOWED is not given.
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

Result<void> remove_file(std::string_view path) {
    auto name = wide_path(path);
    if (!name) return name.error();
    // Going through delete_file lets read-only files be removed too, which DeleteFileW alone
    // refuses.
    return delete_file(name.value());
}

Result<OutputFile> OutputFile::create(std::string_view path) {
    auto name = wide_path(path);
    if (!name) return name.error();
    // CREATE_ALWAYS empties an existing file. While the handle is open others may still read,
    // write, rename or delete the file.
    const HANDLE handle = ::CreateFileW(name.value().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return IoError::last_os_error();
    OutputFile file;
    file.native_ = reinterpret_cast<std::intptr_t>(handle);
    return file;
}

Result<void> OutputFile::write_all(std::string_view bytes) {
    // Loops until the whole block is out or a write fails; bytes written before a failure stay in
    // the file.
    return win32::write_all(reinterpret_cast<HANDLE>(native_), bytes);
}

}  // namespace platform
