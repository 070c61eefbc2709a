// Safe creation on Windows: CREATE_NEW with reparse points refused; a made folder is held open
// without delete sharing, so that it cannot be moved or replaced while entries are made in it.
#include "caserun/platform/files/safe_create.hpp"

#include <utility>

#include "caserun/platform/files/native/path_win32.hpp"
#include "caserun/platform/native/win32.hpp"

namespace caserun::platform {

namespace {

using win32::wide_path;

Result<std::wstring> component(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\:") != std::string_view::npos)
        return IoError::with_message(ErrorKind::InvalidInput, "not a single file name");
    return wide_path(name);
}

// CREATE_NEW fails on any entry of the name, a link included; FILE_FLAG_OPEN_REPARSE_POINT keeps
// the call from acting on a reparse point's target should one be there all the same. Anything but
// a plain disk file (a pipe, a device name such as NUL or CON) is refused. Delete sharing lets an
// interrupt's clean-up remove a file still open on another thread.
Result<OutputFile> new_file(const std::wstring& path) {
    win32::Handle file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) return IoError::last_os_error();
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(file.get()) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
        return IoError::with_message(ErrorKind::InvalidData, "not a regular file");
    }
    return OutputFile::adopt(file.take());
}

// Opens the folder just made and holds it: without FILE_SHARE_DELETE nobody can rename or delete
// it while the handle is open, so the path stays this folder's.
Result<OwnedHandle> hold_folder(const std::wstring& path) {
    win32::Handle folder(::CreateFileW(path.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                       nullptr));
    if (!folder.valid()) return IoError::last_os_error();
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(folder.get(), &info)) return IoError::last_os_error();
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return IoError::with_message(ErrorKind::InvalidData, "the folder was replaced after it was made");
    return folder.take();
}

}  // namespace

Result<OutputFile> create_new_file(std::string_view path, Access) {
    auto name = wide_path(path);
    if (!name) return name.error();
    return new_file(name.value());
}

Result<OwnFolder> OwnFolder::create(std::string_view path, Access access) {
    if (auto made = create_dir(path, access); !made) return made.error();
    auto held = hold_folder(win32::to_wide(path));
    if (!held) return held.error();
    OwnFolder folder;
    folder.path_ = std::string(path);
    folder.folder_ = std::move(held).value();
    folder.access_ = access;
    return folder;
}

Result<OutputFile> OwnFolder::create_file(std::string_view name) const {
    const auto pass = this->pass();
    if (!pass) return pass.error();
    auto checked = component(name);
    if (!checked) return checked.error();
    return new_file(win32::to_wide(path_) + L"\\" + checked.value());
}

Result<OwnFolder> OwnFolder::create_folder(std::string_view name) const {
    const auto pass = this->pass();
    if (!pass) return pass.error();
    auto checked = component(name);
    if (!checked) return checked.error();
    auto folder = OwnFolder::create(join_path(path_, name), access_);
    if (folder) folder.value().gate_ = gate_;
    return folder;
}

Result<void> OwnFolder::create_link(std::string_view name, std::string_view) const {
    const auto pass = this->pass();
    if (!pass) return pass.error();
    if (auto checked = component(name); !checked) return checked.error();
    return IoError::with_message(ErrorKind::Unsupported, "links are not made on this platform");
}

}  // namespace caserun::platform
