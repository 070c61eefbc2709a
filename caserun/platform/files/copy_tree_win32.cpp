// The bounded copy on Windows: entries listed with FindFirstFileW, reparse points never entered
// or opened through, files opened only when they are plain disk files.
#include "caserun/platform/files/copy_tree.hpp"

#include <algorithm>
#include <utility>

#include "caserun/platform/files/native/bounded_copy.hpp"
#include "caserun/platform/files/native/path_win32.hpp"
#include "caserun/platform/native/win32.hpp"

namespace caserun::platform {

namespace {

// Copies a folder tree by path, level by level. copy_tree checks the top, then copy_folder lists a
// level completely, sorts it and handles each entry: reparse points are named and left out,
// folders recurse, and the rest go to copy_file. Limits, counts and the report live in the one
// BoundedCopy passed down by reference.
void copy_file(const std::wstring& source_path, const std::string& name, const std::string& rel, const OwnFolder& to,
               BoundedCopy& copy) {
    // Sharing read, write and delete lets the open succeed beside other programs using the file,
    // provided they share reading. The reparse flag opens a link itself instead of its target, so
    // the attribute check below can see it.
    win32::Handle source(::CreateFileW(source_path.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!source.valid()) {
        copy.cut("not readable", rel, IoError::last_os_error());
        return;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    // Checked on the open handle, because the name may have come to mean something else since the
    // listing.
    if (::GetFileType(source.get()) != FILE_TYPE_DISK || !::GetFileInformationByHandle(source.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
        copy.cut("changed while copied", rel);
        return;
    }
    const auto read = [&source](char* buffer, std::size_t size) -> Result<std::size_t> {
        DWORD count = 0;
        if (!::ReadFile(source.get(), buffer, static_cast<DWORD>(size), &count, nullptr))
            return IoError::last_os_error();
        // At the end of a disk file ReadFile succeeds with a count of 0.
        return static_cast<std::size_t>(count);
    };
    copy.copy_file(read, to, name, rel);
}

void copy_folder(const std::wstring& dir, const std::string& rel, int depth, const OwnFolder& to, BoundedCopy& copy) {
    std::vector<WIN32_FIND_DATAW> entries;
    WIN32_FIND_DATAW entry{};
    const HANDLE search = ::FindFirstFileW((dir + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        // No match at all means an empty folder, which is no failure; a drive's root, for example,
        // has no "." or ".." entries.
        if (::GetLastError() != ERROR_FILE_NOT_FOUND)
            copy.cut("not listed", rel.empty() ? std::string(".") : rel, IoError::last_os_error());
        return;
    }
    do {
        const std::wstring_view name(entry.cFileName);
        if (name != L"." && name != L"..") entries.push_back(entry);
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
    // Sorted by UTF-16 units, independent of locale and of the order the file system returns.
    std::sort(entries.begin(), entries.end(), [](const WIN32_FIND_DATAW& a, const WIN32_FIND_DATAW& b) {
        return std::wstring_view(a.cFileName) < std::wstring_view(b.cFileName);
    });

    for (const auto& found : entries) {
        const std::string name = win32::from_wide(found.cFileName);
        const std::string path = joined_path(rel, name);
        if (!copy.room_for_entry()) continue;
        // Built from the name as listed, not from the converted one, so the source is opened under
        // its exact name.
        const std::wstring source = dir + L"\\" + found.cFileName;
        // Must come before the folder test: a junction or folder link carries both attributes and
        // would otherwise be entered.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            copy.cut("a link, not copied", path);
        } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (!copy.may_enter(depth, path)) continue;
            // The search handle was closed before this loop, so recursion holds no open search for
            // each level.
            if (auto made = copy.make_folder(to, name, path)) copy_folder(source, path, depth + 1, *made, copy);
        } else {
            copy_file(source, name, path, to, copy);
        }
    }
}

}  // namespace

Result<CopyReport> copy_tree(std::string_view from, const OwnFolder& to, const CopyLimits& limits) {
    auto top = win32::wide_path(from);
    if (!top) return top.error();
    const DWORD attributes = ::GetFileAttributesW(top.value().c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return not_copied(from, IoError::last_os_error());
    // A file, or a top that is itself a reparse point, is refused with ERROR_DIRECTORY (267),
    // which the category table maps to NotADirectory.
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return not_copied(from, IoError::from_os(ERROR_DIRECTORY));
    BoundedCopy copy(limits);
    copy_folder(top.value(), "", 0, to, copy);
    return std::move(copy).finish();
}

}  // namespace caserun::platform
