// Scratch files on POSIX: O_TMPFILE where the file system has it, else a drawn name removed at once.
#include "caserun/platform/files/scratch_file.hpp"

#include <cerrno>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "caserun/platform/files/files.hpp"
#include "caserun/platform/files/safe_create.hpp"
#include "caserun/platform/native/fd_posix.hpp"

namespace caserun::platform {

namespace {

using posix::Fd;

Result<Fd> open_scratch(const std::string& folder) {
#ifdef O_TMPFILE
    Fd unnamed(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (unnamed.valid()) return unnamed;
    // Only a file system without unnamed files falls back; any other refusal is the answer.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return IoError::last_os_error();
#endif
    // Made exclusively under a drawn name, never through a link, and without blocking, as every new
    // file is; the name goes at once.
    const NameSource names = random_names(".caserun-scratch-", ".tmp");
    for (int attempt = 1; attempt <= kRandomNameTries; ++attempt) {
        auto name = names(attempt);
        if (!name) return name.error();
        const std::string path = join_path(folder, name.value());
        Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
        if (!fd.valid() && errno == EEXIST) continue;
        if (!fd.valid()) return IoError::last_os_error();
        ::unlink(path.c_str());
        struct stat info {};
        if (::fstat(fd.get(), &info) != 0) return IoError::last_os_error();
        if (!S_ISREG(info.st_mode)) return IoError::with_message(ErrorKind::InvalidData, "not a regular file");
        return fd;
    }
    return IoError::with_message(ErrorKind::AlreadyExists, "no scratch file could be made in " + folder + ": " +
                                                               std::to_string(kRandomNameTries) +
                                                               " names in a row were taken");
}

}  // namespace

Result<ScratchFile> ScratchFile::create(std::string_view folder) {
    if (folder.find('\0') != std::string_view::npos)
        return IoError::with_message(ErrorKind::InvalidInput, "path contains a nul byte");
    auto fd = open_scratch(folder.empty() ? std::string(".") : std::string(folder));
    if (!fd) return fd.error();
    ScratchFile file;
    file.file_ = fd.value().take();
    return file;
}

Result<void> ScratchFile::append(std::string_view bytes) {
    // Reads never move the file's position (pread), so every write lands at the end.
    if (auto written = posix::write_all_fd(posix::fd_of(file_), bytes); !written) return written;
    size_ += bytes.size();
    return {};
}

Result<std::size_t> ScratchFile::read_at(std::uint64_t offset, std::span<char> into) const {
    std::size_t got = 0;
    while (got < into.size()) {
        const ssize_t n = ::pread(posix::fd_of(file_), into.data() + got, into.size() - got,
                                  static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return IoError::last_os_error();
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

}  // namespace caserun::platform
