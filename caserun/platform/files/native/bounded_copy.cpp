/*
 * Keeps the account of one copy held to limits on entries, depth and bytes. Trouble on the source
 * side becomes a line in the report and the copy goes on, while an error writing the copy is
 * stored and makes room_for_entry and may_enter refuse from then on. A caller asks room_for_entry
 * before making an entry, since make_folder and copy_file count but do not check the limit. The
 * limits are held by reference and must outlive the object.
 */
#include "caserun/platform/files/native/bounded_copy.hpp"

#include <algorithm>

#include "caserun/platform/text/debug_text.hpp"
#include <string_view>
#include <utility>

namespace caserun::platform {

IoError not_copied(std::string_view from, const IoError& error) {
    return IoError::with_message(error.kind, std::string(from) + ": " + display_string(error));
}

std::string joined_path(const std::string& rel, const std::string& name) {
    return rel.empty() ? name : rel + "/" + name;
}

void BoundedCopy::cut(std::string_view what, const std::string& path) {
    report_.cut.push_back(std::string(what) + ": " + debug_quote(path));
}

void BoundedCopy::cut(std::string_view what, const std::string& path, const IoError& error) {
    report_.cut.push_back(std::string(what) + ": " + debug_quote(path) + ": " + display_string(error));
}

void BoundedCopy::failed(const OwnFolder& to, const std::string& name, const IoError& error) {
    // Only the first error is kept, so a later one cannot hide the cause.
    if (failure_) return;
    failure_ = IoError::with_message(error.kind, "not written: " + join_path(to.path(), name) + ": " +
                                                     display_string(error));
}

bool BoundedCopy::room_for_entry() {
    if (failure_) return false;
    if (report_.entries < limits_.max_entries) return true;
    ++entries_skipped_;
    return false;
}

bool BoundedCopy::may_enter(int depth, const std::string& path) {
    if (failure_) return false;
    // With max_depth 3, folders at depths 0 to 2 are entered and one at depth 3 gets a line.
    if (depth < limits_.max_depth) return true;
    cut("deeper than " + std::to_string(limits_.max_depth) + " folders, not copied", path);
    return false;
}

std::optional<OwnFolder> BoundedCopy::make_folder(const OwnFolder& to, const std::string& name,
                                                  const std::string& path) {
    auto made = to.create_folder(name);
    if (!made) {
        failed(to, name, made.error());
        return std::nullopt;
    }
    count_entry();
    return std::move(made.value());
}

void BoundedCopy::copy_file(const ReadSome& read, const OwnFolder& to, const std::string& name,
                            const std::string& path) {
    auto made = to.create_file(name);
    if (!made) {
        failed(to, name, made.error());
        return;
    }
    count_entry();
    OutputFile& target = made.value();
    char buffer[65536];
    while (true) {
        // The byte limit is shared by the whole copy. The subtraction cannot wrap, because no read
        // asks for more than the room left: with a limit of 100000, full reads take 65536, then
        // 34464, and room is 0.
        const std::uint64_t room = limits_.max_bytes - report_.bytes;
        if (room == 0) {
            // Something more to read means the file was cut here.
            char probe;
            if (auto more = read(&probe, 1); more && more.value() > 0)
                cut("cut at the limit of " + std::to_string(limits_.max_bytes) + " bytes", path);
            return;
        }
        auto count = read(buffer, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, room)));
        if (!count) {
            // What was already written stays in the copy and in the byte count.
            cut("not read to the end", path, count.error());
            return;
        }
        if (count.value() == 0) return;
        if (auto written = target.write_all(std::string_view(buffer, count.value())); !written) {
            failed(to, name, written.error());
            return;
        }
        report_.bytes += count.value();
    }
}

Result<CopyReport> BoundedCopy::finish() && {
    // A write error outranks the report, which is then dropped with its lines.
    if (failure_) return *failure_;
    if (entries_skipped_ > 0) {
        report_.cut.push_back("stopped at the limit of " + std::to_string(limits_.max_entries) + " entries: " +
                              std::to_string(entries_skipped_) + " more were left out, with whatever they hold");
    }
    return std::move(report_);
}

}  // namespace caserun::platform
