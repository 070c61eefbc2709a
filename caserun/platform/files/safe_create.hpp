// Files and folders made new, so that nobody can plant them: exclusive creation, unpredictable names,
// no link followed, nothing opened that is not a new regular file, no open that could block.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "caserun/platform/error/result.hpp"
#include "caserun/platform/files/entry_gate.hpp"
#include "caserun/platform/files/files.hpp"
#include "caserun/platform/files/name_source.hpp"

namespace caserun::platform {

// Creates the file `path`, which must not exist, and opens it for writing: exclusively (any
// entry of that name, a link, a FIFO or a file, gives AlreadyExists and is left alone), never
// through a link at the last component, without blocking (POSIX: O_NONBLOCK; a FIFO could make a
// plain open wait forever), with the access asked for. What was opened is checked to be a
// regular file (InvalidData otherwise). Windows: CREATE_NEW, reparse points refused.
Result<OutputFile> create_new_file(std::string_view path, Access access = Access::OwnerOnly);

// prefix + 12 characters of [A-Za-z0-9] from the system's secure random source + suffix, drawn
// anew for every attempt.
NameSource random_names(std::string prefix, std::string suffix);

// How many random names are tried before a clash is given up on: an honest clash among 62^12
// names is as good as impossible, so a few in a row mean that someone is planting them.
inline constexpr int kRandomNameTries = 8;

// A new file in `folder` (empty: the current folder) under the first name of `names` that is
// free, made as create_new_file makes one; at most `tries` names are tried. A clash (any entry of
// that name) tries the next; after `tries` clashes the error is AlreadyExists, "no new file could
// be made in <folder>: <tries> names in a row were taken". Other errors come back at once.
struct NewFile {
    std::string path;
    OutputFile file;
};
Result<NewFile> create_unique_file(std::string_view folder, const NameSource& names, int tries, Access access);

class OwnFolder;

// The same for a new folder, made as create_dir makes one and opened as OwnFolder::create opens
// it ("no new folder could be made in ..."). The one way a private folder is made: the isolated
// homes, the kept runs.
Result<OwnFolder> create_unique_dir(std::string_view folder, const NameSource& names, int tries, Access access);

// A folder this process made, held open, and the entries it makes inside it with the folder's own
// access. Entries are made relative to the open folder (POSIX) or while the folder is held so that
// it cannot be moved or deleted (Windows), so swapping the folder for a link once it was made
// sends nothing elsewhere. Move-only.
class OwnFolder {
public:
    OwnFolder() = default;

    // Makes `path` as create_dir does (an entry of that name, a link included, gives AlreadyExists
    // and is never followed), then opens it, checking that it is the folder just made.
    static Result<OwnFolder> create(std::string_view path, Access access = Access::OwnerOnly);

    const std::string& path() const { return path_; }
    // From now on entries are made inside only while `gate` is open, and so are those of the
    // folders made inside later: once it is closed, a creation fails with Interrupted ("the
    // folder is being removed"). For a folder that may be removed while it is being filled.
    void admit_through(std::shared_ptr<EntryGate> gate) { gate_ = std::move(gate); }
    // A new file or subfolder inside, made as create_new_file / create do, with this folder's
    // access. `name` is one component.
    Result<OutputFile> create_file(std::string_view name) const;
    Result<OwnFolder> create_folder(std::string_view name) const;
    // A symbolic link inside pointing at `target`, which is stored as it is and never looked at.
    // Windows: Unsupported (making links there needs a privilege most users lack).
    Result<void> create_link(std::string_view name, std::string_view target) const;

    // The open folder (a descriptor or a handle) for the platform's own back end.
    std::intptr_t native_handle() const { return folder_.get(); }

private:
    // Held while an entry is made: an empty pass without a gate, an error once it is closed.
    Result<EntryGate::Pass> pass() const;
    std::string path_;
    OwnedHandle folder_;
    Access access_ = Access::OwnerOnly;
    std::shared_ptr<EntryGate> gate_;
};

}  // namespace caserun::platform
