// Files and directories on POSIX: every descriptor opened here is close-on-exec.
#include "caserun/platform/files/files.hpp"
#include "caserun/platform/files/native/path_posix.hpp"
#include "caserun/platform/native/fd_posix.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace caserun::platform {

namespace {

using posix::c_path;
using posix::Fd;

// The directory being emptied, open, as a stream its names are read from. Move-only; the stream
// owns the descriptor.
class OpenDir {
public:
    OpenDir() = default;
    explicit OpenDir(DIR* stream) : stream_(stream) {}
    OpenDir(OpenDir&& other) noexcept : stream_(std::exchange(other.stream_, nullptr)) {}
    OpenDir& operator=(OpenDir&& other) noexcept {
        if (this != &other) {
            if (stream_) ::closedir(stream_);
            stream_ = std::exchange(other.stream_, nullptr);
        }
        return *this;
    }
    ~OpenDir() {
        if (stream_) ::closedir(stream_);
    }
    int fd() const { return ::dirfd(stream_); }
    DIR* stream() const { return stream_; }

private:
    DIR* stream_ = nullptr;
};

// Which mount an entry belongs to: its device and, where the system says, the mount's own id. The
// device alone cannot tell a folder bound into the tree from the tree's own folders (both are on
// one device); the mount id can. It is read from the entry itself (statx, else the descriptor's
// record under /proc), never looked up by path, so nothing mounted or moved meanwhile can mislead.
struct Mount {
    dev_t device = 0;
    std::optional<std::uint64_t> id;
    bool same_as(const Mount& other) const { return device == other.device && (!id || !other.id || *id == *other.id); }
};

// The mount id in /proc/self/fdinfo, for systems whose statx does not give it (Linux before 5.8).
std::optional<std::uint64_t> mount_id_of_descriptor(int fd) {
    char name[64];
    std::snprintf(name, sizeof name, "/proc/self/fdinfo/%d", fd);
    const Fd info(::open(name, O_RDONLY | O_CLOEXEC));
    if (!info.valid()) return std::nullopt;
    char text[512];
    const ssize_t n = ::read(info.get(), text, sizeof text - 1);
    if (n <= 0) return std::nullopt;
    text[n] = '\0';
    const char* field = std::strstr(text, "mnt_id:");
    if (!field) return std::nullopt;
    return std::strtoull(field + 7, nullptr, 10);
}

// The mount of `name` in dir (a link is followed only when asked), or of dir itself when name is "".
Result<Mount> mount_at(int dir, const char* name, bool follow = false) {
    const int flags = (*name == '\0' ? AT_EMPTY_PATH : 0) | (follow ? 0 : AT_SYMLINK_NOFOLLOW);
#if defined(__linux__) && defined(STATX_MNT_ID)
    struct statx extended {};
    if (::statx(dir, name, flags, STATX_MNT_ID, &extended) == 0) {
        Mount mount{makedev(extended.stx_dev_major, extended.stx_dev_minor), std::nullopt};
        if (extended.stx_mask & STATX_MNT_ID) {
            mount.id = extended.stx_mnt_id;
        } else if (*name == '\0') {
            mount.id = mount_id_of_descriptor(dir);
        } else {
            const Fd entry(::openat(dir, name, O_PATH | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW)));
            if (entry.valid()) mount.id = mount_id_of_descriptor(entry.get());
        }
        return mount;
    }
    if (errno != ENOSYS) return IoError::last_os_error();
#endif
    struct stat info {};
    if (::fstatat(dir, name, &info, flags) != 0) return IoError::last_os_error();
    return Mount{info.st_dev, std::nullopt};
}

// The error of an open for writing that did not wait: a FIFO with no reader says ENXIO, which
// is worth a sentence; a link refused by O_NOFOLLOW says ELOOP, which reads as a loop.
IoError open_error(const char* path, bool no_follow) {
    const int error = errno;
    struct stat info {};
    if (error == ENXIO && ::stat(path, &info) == 0 && S_ISFIFO(info.st_mode))
        return IoError::with_message(ErrorKind::WouldBlock,
                                     "a FIFO that no process reads: opening it would wait until one does");
    if (no_follow && error == ELOOP && ::lstat(path, &info) == 0 && S_ISLNK(info.st_mode))
        return IoError::with_message(ErrorKind::InvalidInput, "a symbolic link, which is not followed");
    return IoError::from_os(error);
}

IoError mount_point_error() {
    return IoError::with_message(ErrorKind::CrossesDevices,
                                 "a mount point: removal does not cross into another file system");
}

// One directory on the way down: who it is, its name in its parent, and the subdirectories
// still to empty.
struct Level {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;
    std::vector<std::string> subdirs;
};

// The first entry that could not be removed; later failures are usually its consequence.
struct FirstFailure {
    std::optional<RemoveError> error;
    void note(std::string path, IoError cause) {
        if (!error) error = RemoveError{std::move(path), std::move(cause)};
    }
};

// Opens the directory `name` in parent (or a path, with AT_FDCWD) without following a link, and
// makes sure its owner may change it: write and search permission for the owner are added when
// missing, first on the name when even opening was refused. The tree is ours, so this is no
// trespass. A directory of another mount than `tree` (when given) is neither changed nor opened
// for removal: it is a mount point, and what it holds is not the tree's (CrossesDevices).
Result<OpenDir> open_dir_for_removal(int parent, const char* name, struct stat& info, const Mount* tree) {
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(parent, name, kFlags);
    if (fd < 0 && errno == EACCES) {
        // AT_SYMLINK_NOFOLLOW: should the entry be a link by now, this fails instead of changing
        // the link's target.
        if (tree) {
            auto mount = mount_at(parent, name);
            if (mount && !mount.value().same_as(*tree)) return mount_point_error();
        }
        if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode) &&
            ::fchmodat(parent, name, (info.st_mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW) == 0) {
            fd = ::openat(parent, name, kFlags);
        } else {
            errno = EACCES;
        }
    }
    if (fd < 0) return IoError::last_os_error();
    if (tree) {
        auto mount = mount_at(fd, "");
        if (!mount || !mount.value().same_as(*tree)) {
            const IoError error = mount ? mount_point_error() : mount.error();
            ::close(fd);
            return error;
        }
    }
    // Best effort: a folder of someone else's may still be emptied through its group's rights,
    // and what cannot be removed is named when its removal fails.
    const bool known = ::fstat(fd, &info) == 0;
    if (known && (info.st_mode & (S_IWUSR | S_IXUSR)) != (S_IWUSR | S_IXUSR))
        (void)::fchmod(fd, (info.st_mode & 07777) | S_IRWXU);
    DIR* stream = known ? ::fdopendir(fd) : nullptr;
    if (!stream) {
        const IoError error = IoError::last_os_error();
        ::close(fd);
        return error;
    }
    return OpenDir(stream);
}

// Reads every name of the open directory, removes what is not a directory and returns the
// subdirectories. Names are read to the end before anything is removed, as removing entries
// while a directory is read may make the reading skip others.
std::vector<std::string> empty_files(const OpenDir& dir, const std::string& path, FirstFailure& failure) {
    std::vector<std::pair<std::string, unsigned char>> entries;
    errno = 0;
    while (const dirent* entry = ::readdir(dir.stream())) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") entries.emplace_back(name, entry->d_type);
        errno = 0;
    }
    if (errno != 0) failure.note(path, IoError::last_os_error());

    std::vector<std::string> subdirs;
    for (auto& [name, type] : entries) {
        bool is_dir = type == DT_DIR;
        if (type == DT_UNKNOWN) {
            struct stat info {};
            if (::fstatat(dir.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT) failure.note(path + "/" + name, IoError::last_os_error());
                continue;
            }
            is_dir = S_ISDIR(info.st_mode);
        }
        if (is_dir) {
            subdirs.push_back(std::move(name));
        } else if (::unlinkat(dir.fd(), name.c_str(), 0) != 0 && errno != ENOENT) {
            failure.note(path + "/" + name, IoError::last_os_error());
        }
    }
    return subdirs;
}

// Removes everything inside the directory at path, which is open as top. The walk keeps its
// way down on the heap, not on the call stack, and holds at most two descriptors at a time: the
// directory it is in, and the one it moves to. Going back up is done through "..", checked to
// be the very directory it came from, so a directory moved meanwhile ends the walk instead of
// leading it out of the tree. Entries are never followed when they are links, and folders of
// another mount than the top's (a mount point left in the tree) are never entered.
void remove_contents(OpenDir top, const struct stat& top_info, const Mount& tree, const std::string& top_path,
                     FirstFailure& failure) {
    OpenDir current = std::move(top);
    std::string path = top_path;
    std::vector<Level> levels;
    levels.push_back(Level{top_info.st_dev, top_info.st_ino, {}, empty_files(current, path, failure)});

    while (true) {
        Level& level = levels.back();
        if (!level.subdirs.empty()) {
            const std::string name = std::move(level.subdirs.back());
            level.subdirs.pop_back();
            struct stat info {};
            auto child = open_dir_for_removal(current.fd(), name.c_str(), info, &tree);
            if (!child) {
                if (child.error().kind != ErrorKind::NotFound) failure.note(path + "/" + name, child.error());
                continue;
            }
            current = std::move(child).value();
            path += "/" + name;
            std::vector<std::string> subdirs = empty_files(current, path, failure);
            levels.push_back(Level{info.st_dev, info.st_ino, name, std::move(subdirs)});
            continue;
        }
        if (levels.size() == 1) return;

        const Level& parent = levels[levels.size() - 2];
        const int up = ::openat(current.fd(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat info {};
        if (up < 0 || ::fstat(up, &info) != 0) {
            failure.note(path, IoError::last_os_error());
            if (up >= 0) ::close(up);
            return;
        }
        const std::string name = level.name;
        path.resize(path.size() - name.size() - 1);
        DIR* stream = info.st_dev == parent.device && info.st_ino == parent.inode ? ::fdopendir(up) : nullptr;
        if (!stream) {
            failure.note(path, IoError::with_message(ErrorKind::Other, "the directory was moved while it was removed"));
            ::close(up);
            return;
        }
        current = OpenDir(stream);
        levels.pop_back();
        if (::unlinkat(current.fd(), name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
            failure.note(path + "/" + name, IoError::last_os_error());
    }
}

}  // namespace

char path_separator() { return '/'; }

std::string_view executable_suffix() { return ""; }

bool is_absolute_path(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string temp_dir() {
    const char* value = std::getenv("TMPDIR");
    std::string dir = value && *value ? value : "/tmp";
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

Result<std::string> absolute_path(std::string_view path) {
    if (is_absolute_path(path)) return std::string(path);
    auto cwd = current_dir();
    if (!cwd) return cwd.error();
    return join_path(cwd.value(), path);
}

Result<std::string> current_dir() {
    std::string buffer(256, '\0');
    while (true) {
        if (::getcwd(buffer.data(), buffer.size())) {
            buffer.resize(std::char_traits<char>::length(buffer.c_str()));
            return buffer;
        }
        if (errno != ERANGE) return IoError::last_os_error();
        buffer.resize(buffer.size() * 2);
    }
}

Result<std::string> current_exe() {
    std::string buffer(256, '\0');
    while (true) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return IoError::last_os_error();
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::uint32_t process_id() { return static_cast<std::uint32_t>(::getpid()); }

Result<void> create_dir(std::string_view path, Access access) {
    auto name = c_path(path);
    if (!name) return name.error();
    // mkdir never follows a link in the last component: a link there, even a dangling one, is EEXIST.
    if (::mkdir(name.value().c_str(), access == Access::OwnerOnly ? 0700 : 0777) != 0) return IoError::last_os_error();
    return {};
}

Result<std::string> read_file(std::string_view path) {
    auto name = c_path(path);
    if (!name) return name.error();
    const Fd fd(::open(name.value().c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return IoError::last_os_error();
    std::string content;
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return IoError::last_os_error();
        }
        if (n == 0) return content;
        content.append(buffer, static_cast<std::size_t>(n));
    }
}

std::optional<RemoveError> remove_dir_all(std::string_view path) {
    // "link/" would make the system follow the link; without the slash only the link goes.
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const std::string shown(path);
    auto name = c_path(path);
    if (!name) return RemoveError{shown, name.error()};
    const char* c_name = name.value().c_str();
    // The tree's mount is that of the folder it is in: a top on another one has something mounted
    // over it, and is neither emptied nor changed.
    const std::string folder = parent_path(shown);
    auto tree = mount_at(AT_FDCWD, folder.empty() ? "." : folder.c_str(), true);
    if (!tree) return RemoveError{shown, tree.error()};
    struct stat info {};
    auto top = open_dir_for_removal(AT_FDCWD, c_name, info, &tree.value());
    if (!top) {
        // The top itself may be a link: then only the link goes.
        const IoError& error = top.error();
        const bool not_a_dir = error.form == IoError::Form::Os && (error.code == ENOTDIR || error.code == ELOOP);
        if (!not_a_dir) return RemoveError{shown, error};
        if (::unlink(c_name) != 0) return RemoveError{shown, IoError::last_os_error()};
        return std::nullopt;
    }
    FirstFailure failure;
    remove_contents(std::move(top).value(), info, tree.value(), shown, failure);
    if (::rmdir(c_name) != 0) failure.note(shown, IoError::last_os_error());
    return failure.error;
}

Result<Metadata> metadata(std::string_view path) {
    auto name = c_path(path);
    if (!name) return name.error();
    struct stat info {};
    if (::stat(name.value().c_str(), &info) != 0) return IoError::last_os_error();
    return Metadata{S_ISDIR(info.st_mode), S_ISREG(info.st_mode)};
}

Result<void> rename_file(std::string_view from, std::string_view to) {
    auto from_name = c_path(from);
    if (!from_name) return from_name.error();
    auto to_name = c_path(to);
    if (!to_name) return to_name.error();
    if (::rename(from_name.value().c_str(), to_name.value().c_str()) != 0) return IoError::last_os_error();
    return {};
}

Result<void> rename_dir_new(std::string_view from, std::string_view to) {
    auto from_name = c_path(from);
    if (!from_name) return from_name.error();
    auto to_name = c_path(to);
    if (!to_name) return to_name.error();
    // A rename alone would replace an empty folder, or whatever someone made there meanwhile.
    if (::mkdir(to_name.value().c_str(), 0700) != 0) return IoError::last_os_error();
    if (::rename(from_name.value().c_str(), to_name.value().c_str()) == 0) return {};
    const IoError error = IoError::last_os_error();
    ::rmdir(to_name.value().c_str());
    return error;
}

Result<void> remove_empty_dir(std::string_view path) {
    auto name = c_path(path);
    if (!name) return name.error();
    if (::rmdir(name.value().c_str()) != 0) return IoError::last_os_error();
    return {};
}

Result<void> remove_file(std::string_view path) {
    auto name = c_path(path);
    if (!name) return name.error();
    if (::unlink(name.value().c_str()) != 0) return IoError::last_os_error();
    return {};
}

Result<OutputFile> OutputFile::create(std::string_view path) {
    auto name = c_path(path);
    if (!name) return name.error();
    // O_NONBLOCK: a FIFO nobody reads fails at once instead of holding the run; writes then wait
    // as for any file.
    Fd fd(::open(name.value().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666));
    if (!fd.valid()) return open_error(name.value().c_str(), false);
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return IoError::last_os_error();
    return OutputFile::adopt(fd.take());
}

Result<void> create_marker_file(std::string_view path) {
    auto name = c_path(path);
    if (!name) return name.error();
    // No O_TRUNC: whatever is there is cut only once it is known to be a regular file.
    const Fd fd(::open(name.value().c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    if (!fd.valid()) return open_error(name.value().c_str(), true);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return IoError::last_os_error();
    if (!S_ISREG(info.st_mode)) return IoError::with_message(ErrorKind::InvalidData, "not a regular file");
    if (info.st_size != 0 && ::ftruncate(fd.get(), 0) != 0) return IoError::last_os_error();
    return {};
}

Result<void> OutputFile::write_all(std::string_view bytes) {
    if (!file_.is_open()) return IoError::simple(ErrorKind::InvalidInput);
    return posix::write_all_fd(posix::fd_of(file_), bytes);
}

}  // namespace caserun::platform
