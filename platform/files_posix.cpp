// Files and directories on POSIX: every descriptor opened here is close-on-exec.
#include "platform/files.hpp"
#include "platform/fd_posix.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

using posix::Fd;

// A path as the system wants it, or the error for one it could never name.
Result<std::string> c_path(std::string_view path) {
    // c_str() is read only up to the first nul, so "a\0b" would silently name "a", a different
    // file.
    if (path.find('\0') != std::string_view::npos)
        return IoError::with_message(ErrorKind::InvalidInput, "path contains a nul byte");
    return std::string(path);
}

// Removes everything inside the open directory dir. Entries are named relative to dir and
// never followed when they are links, so nothing outside the tree is touched.
Result<void> remove_contents(int dir) {
    // closedir closes the descriptor it was given, while dir belongs to the caller and is needed
    // below for the removals, so the listing works on a duplicate.
    Fd listing_fd(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
    if (!listing_fd.valid()) return IoError::last_os_error();
    DIR* listing = ::fdopendir(listing_fd.get());
    if (!listing) return IoError::last_os_error();
    (void)listing_fd.release();  // closedir closes it
    // The names are gathered first, so no entry is removed while readdir is still walking the
    // directory, and the listing is closed before any recursion.
    std::vector<std::string> names;
    // readdir returns null both at the end and on failure; only errno tells them apart, so it is
    // cleared before each call.
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") names.emplace_back(name);
        errno = 0;
    }
    // Kept now because closedir may change errno.
    const int read_errno = errno;
    ::closedir(listing);
    if (read_errno != 0) return IoError::from_os(read_errno);

    for (const auto& name : names) {
        struct stat info {};
        if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            // The entry was removed by someone else meanwhile, which is the wanted outcome.
            if (errno == ENOENT) continue;
            return IoError::last_os_error();
        }
        if (S_ISDIR(info.st_mode)) {
            // O_NOFOLLOW: should the entry have been swapped for a link meanwhile, this fails
            // with ELOOP instead of descending into the link's target.
            const Fd child(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!child.valid()) return IoError::last_os_error();
            // The first failure ends the whole removal; what was already removed stays gone.
            if (auto removed = remove_contents(child.get()); !removed) return removed;
            if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return IoError::last_os_error();
        } else if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) {
            return IoError::last_os_error();
        }
    }
    return {};
}

}  // namespace

char path_separator() { return '/'; }

std::string_view executable_suffix() { return ""; }

bool is_absolute_path(std::string_view path) { return !path.empty() && path.front() == '/'; }

// An unset or empty TMPDIR gives "/tmp". Trailing slashes go, so "/var/tmp//" becomes "/var/tmp",
// while "/" alone stays.
std::string temp_dir() {
    const char* value = std::getenv("TMPDIR");
    std::string dir = value && *value ? value : "/tmp";
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

Result<std::string> current_dir() {
    std::string buffer(256, '\0');
    while (true) {
        if (::getcwd(buffer.data(), buffer.size())) {
            buffer.resize(std::char_traits<char>::length(buffer.c_str()));
            return buffer;
        }
        // ERANGE means the path did not fit: the buffer doubles, 256 to 512 and on, until it does.
        if (errno != ERANGE) return IoError::last_os_error();
        buffer.resize(buffer.size() * 2);
    }
}

Result<std::string> current_exe() {
    std::string buffer(256, '\0');
    while (true) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return IoError::last_os_error();
        // readlink neither terminates the text nor reports that it cut it, so a full buffer may
        // hold only part of the path. A 256-byte path fills the first buffer and is read again
        // with 512.
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::uint32_t process_id() { return static_cast<std::uint32_t>(::getpid()); }

Result<void> create_dir(std::string_view path, bool owner_only) {
    auto name = c_path(path);
    if (!name) return name.error();
    // The process umask still takes bits away from either mode. An existing directory is an error.
    if (::mkdir(name.value().c_str(), owner_only ? 0700 : 0777) != 0) return IoError::last_os_error();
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

Result<void> remove_dir_all(std::string_view path) {
    // "link/" would make the system follow the link; without the slash only the link goes.
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    auto name = c_path(path);
    if (!name) return name.error();
    const char* c_name = name.value().c_str();
    // The top itself may be a link: then only the link goes.
    {
        const Fd dir(::open(c_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!dir.valid()) {
            // Opening a link this way fails with ENOTDIR or ELOOP, depending on the system; other
            // errors, such as a missing path, are returned.
            if (errno != ENOTDIR && errno != ELOOP) return IoError::last_os_error();
            if (::unlink(c_name) != 0) return IoError::last_os_error();
            return {};
        }
        if (auto removed = remove_contents(dir.get()); !removed) return removed;
    }
    // The block above has closed dir. rmdir takes only an empty directory, so an entry added since
    // the contents were removed makes it fail.
    if (::rmdir(c_name) != 0) return IoError::last_os_error();
    return {};
}

Result<Metadata> metadata(std::string_view path) {
    auto name = c_path(path);
    if (!name) return name.error();
    struct stat info {};
    if (::stat(name.value().c_str(), &info) != 0) return IoError::last_os_error();
    // stat follows links, so a link to a directory counts as a directory. Both flags are false for
    // a device, socket or pipe.
    return Metadata{S_ISDIR(info.st_mode), S_ISREG(info.st_mode)};
}

// -1 marks an object that owns nothing, so the moved-from file cannot close the descriptor a
// second time.
OutputFile::OutputFile(OutputFile&& other) noexcept : native_(std::exchange(other.native_, -1)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    // A move onto itself must not close the descriptor it is about to keep.
    if (this != &other) {
        posix::close_fd(static_cast<int>(native_));
        native_ = std::exchange(other.native_, -1);
    }
    return *this;
}

OutputFile::~OutputFile() { posix::close_fd(static_cast<int>(native_)); }

Result<void> rename_file(std::string_view from, std::string_view to) {
    auto from_name = c_path(from);
    if (!from_name) return from_name.error();
    auto to_name = c_path(to);
    if (!to_name) return to_name.error();
    // An existing target file is replaced in one step; a move to another file system fails.
    if (::rename(from_name.value().c_str(), to_name.value().c_str()) != 0) return IoError::last_os_error();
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
    // An existing file is emptied and keeps its permissions; 0666, less the umask, applies only to
    // a new one.
    const int fd = ::open(name.value().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return IoError::last_os_error();
    OutputFile file;
    file.native_ = fd;
    return file;
}

Result<void> OutputFile::write_all(std::string_view bytes) {
    // A moved-from file has no descriptor to write to.
    if (native_ < 0) return IoError::simple(ErrorKind::InvalidInput);
    return posix::write_all_fd(static_cast<int>(native_), bytes);
}

}  // namespace platform
