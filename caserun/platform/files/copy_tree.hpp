// A bounded copy of a folder as it is: links copied as links, never followed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "caserun/platform/files/safe_create.hpp"

namespace caserun::platform {

// How much one copy may take.
struct CopyLimits {
    std::uint64_t max_bytes = 64ull * 1024 * 1024;  // file contents in all
    std::uint64_t max_entries = 10'000;             // files, folders and links in all
    int max_depth = 64;                             // folders below the top
};

// What a copy did, and one line for each thing it left out (a FIFO, not copied: "run/pipe"),
// in the order met; paths are relative to the top, with '/', and quoted as failure messages
// quote text, so that a name holding a line feed stays on its line.
struct CopyReport {
    std::uint64_t entries = 0;
    std::uint64_t bytes = 0;
    std::vector<std::string> cut;
};

// Copies everything inside the folder `from` into `to` (a folder this process made), within
// the limits. Never follows a link: a link is copied as a link with its target unchanged (on
// Windows, where making one needs a privilege, it is left out and named). Never opens anything
// but a folder or a regular file, and never waits on one: FIFOs, sockets and devices are left out
// and named, as are entries that vanish or cannot be read while the copy runs. The order is
// the sorted order of names at each level, so that a limit cuts the same entries every time.
// Fails when `from` cannot be opened as a folder, and when something cannot be written into `to`
// (a full disk, say): the copy stops there, and the error names the entry not written.
Result<CopyReport> copy_tree(std::string_view from, const OwnFolder& to, const CopyLimits& limits = {});

}  // namespace caserun::platform
