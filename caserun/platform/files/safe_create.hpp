// Files and folders made new, so that nobody can plant them: exclusive creation, unpredictable names,
// no link followed, nothing opened that is not a new regular file, no open that could block.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "caserun/platform/error/result.hpp"
#include "caserun/platform/files/files.hpp"

namespace caserun::platform {

// Creates the file `path`, which must not exist, and opens it for writing: exclusively (any
// entry of that name, a link, a FIFO or a file, gives AlreadyExists and is left alone), never
// through a link at the last component, without blocking (POSIX: O_NONBLOCK; a FIFO could make a
// plain open wait forever), owner-only (0600 on POSIX). What was opened is checked to be a
// regular file (InvalidData otherwise). Windows: CREATE_NEW, reparse points refused.
Result<OutputFile> create_new_file(std::string_view path);

// Creates the folder `path`, which must not exist, owner-only (0700 on POSIX): an entry of that
// name, a link included, gives AlreadyExists and is never followed.
Result<void> create_private_dir(std::string_view path);

// Draws the unpredictable part of a name. The default takes 12 characters of [A-Za-z0-9] from the
// system's secure random source; tests pass their own to force clashes.
using NameDraw = std::function<Result<std::string>()>;
Result<std::string> draw_random_name();

// How many names are tried before a clash is given up on: an honest clash among 62^12 names is
// as good as impossible, so a few in a row mean that someone is planting them.
inline constexpr int kNewNameTries = 8;

// A new file in `folder` (empty: the current folder) named prefix + drawn part + suffix, made as
// create_new_file makes one. A clash draws another name; after kNewNameTries clashes the error
// (AlreadyExists) names the folder. Other errors come back at once.
struct NewFile {
    std::string path;
    OutputFile file;
};
Result<NewFile> create_unique_file(std::string_view folder, std::string_view prefix, std::string_view suffix,
                                   const NameDraw& draw = draw_random_name);

// A new private folder in `folder`, named and retried the same way; its path.
Result<std::string> create_unique_dir(std::string_view folder, std::string_view prefix, std::string_view suffix,
                                      const NameDraw& draw = draw_random_name);

// A folder this process made, held open, and the entries it makes inside it. Entries are made
// relative to the open folder (POSIX) or while the folder is held so that it cannot be moved or
// deleted (Windows), so swapping the folder for a link once it was made sends nothing elsewhere.
// Move-only.
class OwnFolder {
public:
    OwnFolder() = default;
    OwnFolder(OwnFolder&& other) noexcept;
    OwnFolder& operator=(OwnFolder&& other) noexcept;
    OwnFolder(const OwnFolder&) = delete;
    OwnFolder& operator=(const OwnFolder&) = delete;
    ~OwnFolder();

    // Makes `path` as create_private_dir does, then opens it (checking it is the folder just made).
    static Result<OwnFolder> create(std::string_view path);

    const std::string& path() const { return path_; }
    // A new file or subfolder inside, made as create_new_file / create_private_dir make theirs.
    // `name` is one component.
    Result<OutputFile> create_file(std::string_view name) const;
    Result<OwnFolder> create_folder(std::string_view name) const;
    // A symbolic link inside pointing at `target`, which is stored as it is and never looked at.
    // Windows: Unsupported (making links there needs a privilege most users lack).
    Result<void> create_link(std::string_view name, std::string_view target) const;

    // The open folder (a descriptor or a handle) for the platform's own back end.
    std::intptr_t native_handle() const { return native_; }

private:
    std::string path_;
    std::intptr_t native_ = -1;
};

}  // namespace caserun::platform
