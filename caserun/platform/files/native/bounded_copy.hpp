// The bookkeeping of one bounded copy, shared by the POSIX and Windows walks of copy_tree: what
// was copied, the lines saying what was left out, and the checks against the limits. The walks
// only look at entries and open them their platform's way.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "caserun/platform/files/copy_tree.hpp"

namespace caserun::platform {

// The error of a copy whose top `from` could not be opened: "<from>: <error>", its kind kept.
IoError not_copied(std::string_view from, const IoError& error);

// `name` below the relative folder `rel` ("" at the top), with '/'.
std::string joined_path(const std::string& rel, const std::string& name);

// Reads up to `size` bytes into `buffer`: how many (0 at the end), or why not.
using ReadSome = std::function<Result<std::size_t>(char* buffer, std::size_t size)>;

class BoundedCopy {
public:
    explicit BoundedCopy(const CopyLimits& limits) : limits_(limits) {}

    // One line saying what was left out at `path`, and why: "<what>: <path>", the path quoted
    // as failure messages quote text (a name may hold a line feed).
    void cut(std::string_view what, const std::string& path);
    // The same for an error met there: "<what>: <path>: <error>".
    void cut(std::string_view what, const std::string& path, const IoError& error);

    // Something could not be written into the copy (a full disk, say): the copy stops, and
    // finish() gives the first such error, naming the entry.
    void failed(const OwnFolder& to, const std::string& name, const IoError& error);

    // Whether one more entry may be copied; once the limit is reached, every entry asked about
    // is counted as left out. False once the copy failed.
    bool room_for_entry();
    void count_entry() { ++report_.entries; }

    // Whether a folder found at `depth` may be entered; a line names it when not.
    bool may_enter(int depth, const std::string& path);

    // Makes the file `name` in `to` for the entry `path`, counts it, and copies into it what
    // `read` gives, until the end or the limit of bytes; a line names a file not made, cut short,
    // or not read or written to the end.
    void copy_file(const ReadSome& read, const OwnFolder& to, const std::string& name, const std::string& path);

    // Makes the folder `name` in `to` for the entry `path` and counts it; a line names it when it
    // cannot be made.
    std::optional<OwnFolder> make_folder(const OwnFolder& to, const std::string& name, const std::string& path);

    // The report, with a last line when the limit of entries left some out; or the first error
    // met writing the copy.
    Result<CopyReport> finish() &&;

private:
    const CopyLimits& limits_;
    CopyReport report_;
    std::uint64_t entries_skipped_ = 0;
    std::optional<IoError> failure_;
};

}  // namespace caserun::platform
