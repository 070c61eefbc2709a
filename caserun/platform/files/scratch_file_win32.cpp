// Scratch files on Windows: a drawn name in the temporary folder, made new, deleted when its handle
// closes.
#include "caserun/platform/files/scratch_file.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "caserun/platform/files/files.hpp"
#include "caserun/platform/files/native/path_win32.hpp"
#include "caserun/platform/files/safe_create.hpp"
#include "caserun/platform/native/win32.hpp"

namespace caserun::platform {

namespace {

// Every read and write names its offset: on a handle opened for synchronous use, ReadFile with an
// offset also moves the file pointer, so a write that relied on it would land mid-file.
OVERLAPPED at(std::uint64_t offset) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return where;
}

}  // namespace

Result<ScratchFile> ScratchFile::create(std::string_view) {
    const std::string folder = temp_dir();
    const NameSource names = random_names(".caserun-scratch-", ".tmp");
    for (int attempt = 1; attempt <= kRandomNameTries; ++attempt) {
        auto name = names(attempt);
        if (!name) return name.error();
        auto path = win32::wide_path(folder.empty() ? name.value() : join_path(folder, name.value()));
        if (!path) return path.error();
        // CREATE_NEW: never an entry that was there, a link included. No sharing: nobody else opens
        // it while it lives. FILE_FLAG_DELETE_ON_CLOSE: the system deletes it with the last handle,
        // also when the process ends abnormally.
        win32::Handle file(::CreateFileW(path.value().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE |
                                             FILE_FLAG_OPEN_REPARSE_POINT,
                                         nullptr));
        if (!file.valid() && ::GetLastError() == ERROR_FILE_EXISTS) continue;
        if (!file.valid()) return IoError::last_os_error();
        ScratchFile made;
        made.file_ = file.take();
        return made;
    }
    return IoError::with_message(ErrorKind::AlreadyExists, "no scratch file could be made in " + folder + ": " +
                                                               std::to_string(kRandomNameTries) +
                                                               " names in a row were taken");
}

Result<void> ScratchFile::append(std::string_view bytes) {
    const HANDLE file = win32::handle_of(file_);
    while (!bytes.empty()) {
        OVERLAPPED where = at(size_);
        DWORD count = 0;
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (!::WriteFile(file, bytes.data(), wanted, &count, &where)) return IoError::last_os_error();
        if (count == 0) return IoError::with_message(ErrorKind::WriteZero, "failed to write whole buffer");
        bytes.remove_prefix(count);
        size_ += count;
    }
    return {};
}

Result<std::size_t> ScratchFile::read_at(std::uint64_t offset, std::span<char> into) const {
    const HANDLE file = win32::handle_of(file_);
    std::size_t got = 0;
    while (got < into.size()) {
        OVERLAPPED where = at(offset + got);
        DWORD count = 0;
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(into.size() - got, 1u << 30));
        if (!::ReadFile(file, into.data() + got, wanted, &count, &where)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) break;
            return IoError::last_os_error();
        }
        if (count == 0) break;
        got += count;
    }
    return got;
}

}  // namespace caserun::platform
