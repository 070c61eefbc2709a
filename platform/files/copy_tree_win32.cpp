// The bounded copy on Windows: entries listed with FindFirstFileW, reparse points never entered
// or opened through, files opened only when they are plain disk files.
#include "platform/files/copy_tree.hpp"

#include <algorithm>
#include <utility>

#include "platform/native/win32.hpp"

namespace platform {

namespace {

// Copies a folder tree into an OwnFolder under limits on bytes, entries and depth, and notes in a
// report what it leaves out. copy_tree checks the top, then copy_folder lists, sorts and walks a
// folder, calling itself for subfolders and copy_file for files. One Copy goes by reference
// through the whole walk, so the byte and entry totals count for the tree, not for a single
// folder. Failures below the top become lines in report.cut and the walk goes on.
struct Copy {
    const CopyLimits& limits;
    CopyReport report;
    bool entries_full = false;
    std::uint64_t entries_skipped = 0;

    void cut(std::string line) { report.cut.push_back(std::move(line)); }
};

std::string joined(const std::string& rel, const std::string& name) { return rel.empty() ? name : rel + "/" + name; }

std::string reason(const IoError& error) { return display_string(error); }

void copy_file(const std::wstring& source_path, const std::string& name, const std::string& rel, const OwnFolder& to,
               Copy& copy) {
    // The entry may have become a link since it was listed. FILE_FLAG_OPEN_REPARSE_POINT opens the
    // link itself, not its target, and the attribute check on the handle then turns it away.
    win32::Handle source(::CreateFileW(source_path.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!source.valid()) {
        copy.cut("not readable: " + rel + ": " + reason(IoError::last_os_error()));
        return;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(source.get()) != FILE_TYPE_DISK || !::GetFileInformationByHandle(source.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
        copy.cut("changed while copied: " + rel);
        return;
    }
    // Nothing is created in the target until the source has passed the checks, and only a file
    // that was created counts as an entry.
    auto target = to.create_file(name);
    if (!target) {
        copy.cut("not written: " + rel + ": " + reason(target.error()));
        return;
    }
    ++copy.report.entries;
    char buffer[65536];
    while (true) {
        // Cannot wrap below zero: a read never asks for more than the room left. With a limit of
        // 100000, a first file of 150000 bytes is read as 65536 and then 34464 bytes, after which
        // room is 0.
        const std::uint64_t room = copy.limits.max_bytes - copy.report.bytes;
        DWORD count = 0;
        if (room == 0) {
            // One more byte tells a file that ends exactly at the limit from one that was cut;
            // only the second gets a line.
            char probe;
            if (::ReadFile(source.get(), &probe, 1, &count, nullptr) && count > 0)
                copy.cut("cut at the limit of " + std::to_string(copy.limits.max_bytes) + " bytes: " + rel);
            return;
        }
        const DWORD wanted = static_cast<DWORD>(std::min<std::uint64_t>(sizeof buffer, room));
        if (!::ReadFile(source.get(), buffer, wanted, &count, nullptr)) {
            copy.cut("not read to the end: " + rel + ": " + reason(IoError::last_os_error()));
            return;
        }
        if (count == 0) return;
        if (auto written = target.value().write_all(std::string_view(buffer, count)); !written) {
            copy.cut("not written to the end: " + rel + ": " + reason(written.error()));
            return;
        }
        copy.report.bytes += count;
    }
}

void copy_folder(const std::wstring& dir, const std::string& rel, int depth, const OwnFolder& to, Copy& copy) {
    std::vector<WIN32_FIND_DATAW> entries;
    WIN32_FIND_DATAW entry{};
    const HANDLE search = ::FindFirstFileW((dir + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        // A search with no match at all, as in the root of an empty drive, is not a failure.
        if (::GetLastError() != ERROR_FILE_NOT_FOUND)
            copy.cut("not listed: " + (rel.empty() ? std::string(".") : rel) + ": " + reason(IoError::last_os_error()));
        return;
    }
    do {
        const std::wstring_view name(entry.cFileName);
        if (name != L"." && name != L"..") entries.push_back(entry);
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
    // The file system promises no order; sorting by name makes the choice of what still fits under
    // the limits repeatable.
    std::sort(entries.begin(), entries.end(), [](const WIN32_FIND_DATAW& a, const WIN32_FIND_DATAW& b) {
        return std::wstring_view(a.cFileName) < std::wstring_view(b.cFileName);
    });

    for (const auto& found : entries) {
        const std::string name = win32::from_wide(found.cFileName);
        const std::string path = joined(rel, name);
        // Past the limit the loop only counts. With max_entries 2 and files a, b, c, d, the last
        // two are skipped and entries_skipped ends at 2; a skipped folder adds 1, whatever it
        // holds.
        if (copy.report.entries >= copy.limits.max_entries) {
            copy.entries_full = true;
            ++copy.entries_skipped;
            continue;
        }
        const std::wstring source = dir + L"\\" + found.cFileName;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            copy.cut("a link, not copied: " + path);
        } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // The top is depth 0, so max_depth 1 copies its direct subfolders with their files but
            // no folder inside those.
            if (depth >= copy.limits.max_depth) {
                copy.cut("deeper than " + std::to_string(copy.limits.max_depth) + " folders, not copied: " + path);
                continue;
            }
            auto made = to.create_folder(name);
            if (!made) {
                copy.cut("not written: " + path + ": " + reason(made.error()));
                continue;
            }
            ++copy.report.entries;
            copy_folder(source, path, depth + 1, made.value(), copy);
        } else {
            copy_file(source, name, path, to, copy);
        }
    }
}

}  // namespace

Result<CopyReport> copy_tree(std::string_view from, const OwnFolder& to, const CopyLimits& limits) {
    if (from.find('\0') != std::string_view::npos)
        return IoError::with_message(ErrorKind::InvalidInput, "path contains a nul byte");
    const std::wstring top = win32::to_wide(from);
    const DWORD attributes = ::GetFileAttributesW(top.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return IoError::last_os_error();
    // A link is refused as the top too, in line with the links below it.
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return IoError::from_os(ERROR_DIRECTORY);
    Copy copy{limits, {}};
    copy_folder(top, "", 0, to, copy);
    if (copy.entries_full) {
        copy.cut("stopped at the limit of " + std::to_string(limits.max_entries) + " entries: " +
                 std::to_string(copy.entries_skipped) + " more were left out, with whatever they hold");
    }
    return std::move(copy.report);
}

}  // namespace platform
