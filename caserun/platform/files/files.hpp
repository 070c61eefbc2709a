// Files and directories: temporary directory, creation, removal, metadata, paths, the log file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "caserun/platform/error/result.hpp"
#include "caserun/platform/system/owned_handle.hpp"

namespace caserun::platform {

// The platform's path separator: '/' on POSIX, '\\' on Windows.
char path_separator();
// True for the platform's separator, and on Windows also for '/', which it accepts as well.
bool is_path_separator(char c);
// The file name ending of an executable program: "" on POSIX, ".exe" on Windows.
std::string_view executable_suffix();
// Joins with one separator (none added when base already ends in one).
std::string join_path(std::string_view base, std::string_view name);
bool is_absolute_path(std::string_view path);
// The path without its last component; the last component itself.
std::string parent_path(std::string_view path);
std::string file_name(std::string_view path);

// The directory for temporary files as the platform reports it (TMPDIR or /tmp; GetTempPathW),
// without a trailing separator. It may be relative.
std::string temp_dir();
Result<std::string> current_dir();
// The path as the system would resolve it now, from the current folder (and on Windows the
// current drive), without looking at the file: relative and drive-relative paths become full ones.
Result<std::string> absolute_path(std::string_view path);
// The full path of the running executable.
Result<std::string> current_exe();
std::uint32_t process_id();

// Who may use what is made. OwnerOnly: the owner alone (POSIX: 0600 for a file, 0700 for a
// folder), for what is private. UserDefault: whoever the user's umask lets (0666 and 0777 less the
// umask), for what the user asked for and reads with other tools. Windows: the rights the parent
// folder passes on, either way.
enum class Access { OwnerOnly, UserDefault };

// Creates exactly one directory with the access asked for. An existing entry gives
// AlreadyExists, a link included, which is never followed.
Result<void> create_dir(std::string_view path, Access access = Access::UserDefault);
// Creates the directory and every missing parent; an existing directory is no error.
Result<void> create_dir_all(std::string_view path);
// The same for a path below `root`, which is never made: when root is missing the result is its
// NotFound error. For folders inside a folder that someone else may remove meanwhile.
Result<void> create_dir_all_below(std::string_view root, std::string_view path);
// Creates the file, or cuts it to zero length, then writes all of bytes.
Result<void> write_file(std::string_view path, std::string_view bytes);
// Makes the empty file that is a sign to whoever looks for it: creates it, or cuts an existing
// regular file to zero length. Never follows a link at the last component (an error that says
// so), never opens anything else for long (a FIFO, a device: "not a regular file") and never
// waits (POSIX: a FIFO no process reads is an error that says so).
Result<void> create_marker_file(std::string_view path);
// Moves a file to `to` in one step, replacing a file already there.
Result<void> rename_file(std::string_view from, std::string_view to);
// Moves the folder `from` to `to`, which must not exist: an entry there, a link included, gives
// AlreadyExists and is left as it is. POSIX: `to` is taken by an empty folder first, which the
// rename then replaces in one step; Windows: a move that never replaces (the folder and nothing
// in it may be held open).
Result<void> rename_dir_new(std::string_view from, std::string_view to);
// Removes one file (not a directory).
Result<void> remove_file(std::string_view path);
// Removes one empty folder; one that holds anything stays (DirectoryNotEmpty).
Result<void> remove_empty_dir(std::string_view path);
// Reads a whole file.
Result<std::string> read_file(std::string_view path);
// Why a tree could not be removed completely: the first entry that stayed, and the error.
struct RemoveError {
    std::string path;
    IoError error;
};
// Removes a directory and everything in it, or a link in its place (only the link). Links inside
// are removed, never followed. Works at any depth with a bounded number of open descriptors or
// handles (POSIX: at most two; Windows long paths included), and gives a folder's owner write and
// search permission (POSIX) or clears the read-only attribute (Windows) where that stands in the
// way. Removal never crosses into another mounted file system (POSIX), a folder of the same one
// bound into the tree included: a mount point inside is left alone and named, with CrossesDevices,
// and a top with something mounted over it is neither emptied nor changed. Windows never goes
// through a reparse point, mounted folders included. An entry that still cannot be removed does
// not stop the rest; nothing comes back when everything went.
std::optional<RemoveError> remove_dir_all(std::string_view path);

// Metadata with links followed.
struct Metadata {
    bool is_dir = false;
    bool is_file = false;
};
Result<Metadata> metadata(std::string_view path);

// A file open for writing, unbuffered: every write goes straight to the system. Move-only.
class OutputFile {
public:
    OutputFile() = default;

    // Creates the file, or truncates an existing one. Never waits for a reader: a FIFO with one
    // is written as a file, one without is an error that says so (WouldBlock), at once (POSIX).
    static Result<OutputFile> create(std::string_view path);
    // Takes over an open descriptor or handle (the back ends' safe creation makes its own).
    static OutputFile adopt(OwnedHandle file) {
        OutputFile output;
        output.file_ = std::move(file);
        return output;
    }
    Result<void> write_all(std::string_view bytes);

private:
    OwnedHandle file_;
};

}  // namespace caserun::platform
