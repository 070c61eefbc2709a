// The bounded copy on POSIX, through descriptors: every entry is looked at without following
// links and opened relative to its open folder, with O_NOFOLLOW and O_NONBLOCK.
#include "caserun/platform/files/copy_tree.hpp"

#include <algorithm>
#include <cerrno>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "caserun/platform/files/native/bounded_copy.hpp"
#include "caserun/platform/files/native/path_posix.hpp"
#include "caserun/platform/native/fd_posix.hpp"

namespace caserun::platform {

namespace {

using posix::Fd;

// The names in the open folder, sorted; "." and ".." left out. The folder's descriptor stays
// open for the caller: the stream reads a duplicate.
Result<std::vector<std::string>> names_in(int dir) {
    // fdopendir takes over the descriptor it is given and closedir closes it, so handing it dir
    // itself would close the caller's folder.
    const int copy = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return IoError::last_os_error();
    DIR* stream = ::fdopendir(copy);
    if (!stream) {
        // Saved before close, which may change errno.
        const IoError error = IoError::last_os_error();
        ::close(copy);
        return error;
    }
    std::vector<std::string> names;
    // readdir returns null both at the end and on failure; only errno tells them apart, so it must
    // be zero before each call.
    errno = 0;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") names.emplace_back(name);
        errno = 0;
    }
    // Kept before closedir can overwrite it. A failed listing is reported as an error, not as a
    // shorter list.
    const int read_error = errno;
    ::closedir(stream);
    if (read_error != 0) return IoError::from_os(read_error);
    // readdir promises no order; sorting by bytes makes the limits cut the same entries each time.
    std::sort(names.begin(), names.end());
    return names;
}

// Copies one regular file, given the stat taken by name in `seen`. The file is opened, then
// checked through its descriptor, so the check and the reads concern the same file even if the
// name is replaced afterwards.
void copy_file(int dir, const std::string& name, const std::string& rel, const struct stat& seen, const OwnFolder& to,
               BoundedCopy& copy) {
    // O_NOFOLLOW refuses a link put in the file's place, and O_NONBLOCK keeps the open from
    // waiting if a FIFO was put there.
    Fd source(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!source.valid() || ::fstat(source.get(), &info) != 0) {
        copy.cut("not readable", rel, IoError::last_os_error());
        return;
    }
    // Swapped for something else since it was looked at: not what was seen, so not copied.
    if (!S_ISREG(info.st_mode) || info.st_ino != seen.st_ino || info.st_dev != seen.st_dev) {
        copy.cut("changed while copied", rel);
        return;
    }
    const auto read = [&source](char* buffer, std::size_t size) -> Result<std::size_t> {
        // A read interrupted by a signal is repeated; a count of 0 means the end of the file.
        while (true) {
            const ssize_t n = ::read(source.get(), buffer, size);
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno != EINTR) return IoError::last_os_error();
        }
    };
    copy.copy_file(read, to, name, rel);
}

std::string_view kind_word(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a file, folder or link";
}

// Copies the folder open as `dir` into `to`. Recursion is bounded by max_depth, and so are the
// descriptors held: two per level.
void copy_folder(int dir, const std::string& rel, int depth, const OwnFolder& to, BoundedCopy& copy) {
    auto names = names_in(dir);
    if (!names) {
        // The top folder has an empty relative path, so it is named "." in the report.
        copy.cut("not listed", rel.empty() ? std::string(".") : rel, names.error());
        return;
    }
    for (const std::string& name : names.value()) {
        const std::string path = joined_path(rel, name);
        if (!copy.room_for_entry()) continue;
        struct stat info {};
        if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            copy.cut("not looked at", path, IoError::last_os_error());
            continue;
        }
        if (S_ISLNK(info.st_mode)) {
            // One byte more than the reported length, to detect a link that grew. For a target of
            // 3 bytes the buffer holds 4: a result of 3 is complete, while 4 fills the buffer and
            // may be cut short, so the link is left out.
            std::string target(static_cast<std::size_t>(info.st_size) + 1, '\0');
            const ssize_t n = ::readlinkat(dir, name.c_str(), target.data(), target.size());
            if (n < 0 || static_cast<std::size_t>(n) >= target.size()) {
                copy.cut("link not read", path);
                continue;
            }
            target.resize(static_cast<std::size_t>(n));
            if (auto made = to.create_link(name, target); !made) {
                copy.failed(to, name, made.error());
                continue;
            }
            // The link was made directly through `to`, not by a method of copy, so it is counted
            // here.
            copy.count_entry();
        } else if (S_ISDIR(info.st_mode)) {
            if (!copy.may_enter(depth, path)) continue;
            Fd sub(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            struct stat opened {};
            if (!sub.valid() || ::fstat(sub.get(), &opened) != 0) {
                copy.cut("not opened", path, IoError::last_os_error());
                continue;
            }
            // Device and inode together identify a folder; a mismatch means another one took the
            // name between the look and the open.
            if (opened.st_ino != info.st_ino || opened.st_dev != info.st_dev) {
                copy.cut("changed while copied", path);
                continue;
            }
            // The children are copied only if the target folder was made. The top is depth 0, so a
            // folder directly inside it is entered with depth 1.
            if (auto made = copy.make_folder(to, name, path)) copy_folder(sub.get(), path, depth + 1, *made, copy);
        } else if (S_ISREG(info.st_mode)) {
            copy_file(dir, name, path, info, to, copy);
        } else {
            copy.cut(std::string(kind_word(info.st_mode)) + ", not copied", path);
        }
    }
}

}  // namespace

// An unusable path or a top that cannot be opened returns an error at once. O_NOFOLLOW also
// applies to the top, so a `from` whose last component is a link is refused. Later outcomes gather
// in copy and come out through finish().
Result<CopyReport> copy_tree(std::string_view from, const OwnFolder& to, const CopyLimits& limits) {
    auto top = posix::c_path(from);
    if (!top) return top.error();
    Fd dir(::open(top.value().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!dir.valid()) return not_copied(from, IoError::last_os_error());
    BoundedCopy copy(limits);
    copy_folder(dir.get(), "", 0, to, copy);
    return std::move(copy).finish();
}

}  // namespace caserun::platform
