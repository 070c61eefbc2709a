// Safe creation on POSIX: O_EXCL with O_NOFOLLOW and O_NONBLOCK, entries made through the open
// folder with the *at calls; the modes asked for are 0600 and 0700 for what is the owner's only,
// 0666 and 0777 (less the umask) for what the user asked for.
#include "caserun/platform/files/safe_create.hpp"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "caserun/platform/files/native/path_posix.hpp"
#include "caserun/platform/native/fd_posix.hpp"

namespace caserun::platform {

namespace {

using posix::c_path;
using posix::Fd;

// One component: a name with a separator, or "." and "..", would lead out of the folder.
Result<std::string> component(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos)
        return IoError::with_message(ErrorKind::InvalidInput, "not a single file name");
    return c_path(name);
}

// O_EXCL makes the call fail on any entry already there, a dangling link included, and
// O_NOFOLLOW says so once more for the last component. O_NONBLOCK: should the system ever open
// something other than the new file, a FIFO without a reader must not hold the caller.
Result<OutputFile> new_file_at(int dir, const std::string& name, Access access) {
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    Fd fd(::openat(dir, name.c_str(), kFlags, access == Access::OwnerOnly ? 0600 : 0666));
    if (!fd.valid()) return IoError::last_os_error();
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return IoError::last_os_error();
    if (!S_ISREG(info.st_mode)) return IoError::with_message(ErrorKind::InvalidData, "not a regular file");
    return OutputFile::adopt(fd.take());
}

// Opens the folder just made under `name` and checks that it is still one this process could
// have made: a folder (not a link: O_NOFOLLOW) owned by this user. (Its mode is not judged: a
// default ACL of the parent may add group bits to what mkdir asked for.)
Result<Fd> open_made_folder(int dir, const std::string& name) {
    Fd fd(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return IoError::last_os_error();
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return IoError::last_os_error();
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return IoError::with_message(ErrorKind::InvalidData, "the folder was replaced after it was made");
    return fd;
}

}  // namespace

Result<OutputFile> create_new_file(std::string_view path, Access access) {
    auto name = c_path(path);
    if (!name) return name.error();
    return new_file_at(AT_FDCWD, name.value(), access);
}

Result<OwnFolder> OwnFolder::create(std::string_view path, Access access) {
    if (auto made = create_dir(path, access); !made) return made.error();
    auto fd = open_made_folder(AT_FDCWD, std::string(path));
    if (!fd) return fd.error();
    OwnFolder folder;
    folder.path_ = std::string(path);
    folder.folder_ = fd.value().take();
    folder.access_ = access;
    return folder;
}

Result<OutputFile> OwnFolder::create_file(std::string_view name) const {
    const auto pass = this->pass();
    if (!pass) return pass.error();
    auto checked = component(name);
    if (!checked) return checked.error();
    return new_file_at(posix::fd_of(folder_), checked.value(), access_);
}

Result<OwnFolder> OwnFolder::create_folder(std::string_view name) const {
    const auto pass = this->pass();
    if (!pass) return pass.error();
    auto checked = component(name);
    if (!checked) return checked.error();
    const int dir = posix::fd_of(folder_);
    if (::mkdirat(dir, checked.value().c_str(), access_ == Access::OwnerOnly ? 0700 : 0777) != 0)
        return IoError::last_os_error();
    auto fd = open_made_folder(dir, checked.value());
    if (!fd) return fd.error();
    OwnFolder folder;
    folder.path_ = join_path(path_, name);
    folder.folder_ = fd.value().take();
    folder.access_ = access_;
    folder.gate_ = gate_;
    return folder;
}

Result<void> OwnFolder::create_link(std::string_view name, std::string_view target) const {
    const auto pass = this->pass();
    if (!pass) return pass.error();
    auto checked = component(name);
    if (!checked) return checked.error();
    auto text = c_path(target);
    if (!text) return text.error();
    if (::symlinkat(text.value().c_str(), posix::fd_of(folder_), checked.value().c_str()) != 0)
        return IoError::last_os_error();
    return {};
}

}  // namespace caserun::platform
