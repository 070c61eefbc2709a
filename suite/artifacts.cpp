// Keeping a failing case's run: the folder, its files and the copy of the home.
#include "suite/artifacts.hpp"

#include <exception>
#include <utility>
#include <vector>

#include "caserun/platform/files/copy_tree.hpp"
#include "caserun/platform/files/safe_create.hpp"
#include "caserun/platform/cleanup/undo.hpp"
#include "caserun/platform/system/environment.hpp"
#include "caserun/platform/text/debug_text.hpp"
#include "caserun/capture.hpp"

namespace suite {

namespace {

namespace platform = caserun::platform;

constexpr int kMaxSuffix = 100;

// The case's name, then "<name>-2", "-3", ...
platform::NameSource case_folder_names(std::string_view case_name) {
    return [name = std::string(case_name)](int attempt) -> platform::Result<std::string> {
        return attempt == 1 ? name : name + "-" + std::to_string(attempt);
    };
}

platform::Result<void> write_new(const platform::OwnFolder& folder, std::string_view name, std::string_view bytes) {
    auto file = folder.create_file(name);
    if (!file) return file.error();
    return file.value().write_all(bytes);
}

// An error with the path it concerns, for the note.
platform::IoError about(const std::string& path, const platform::IoError& error) {
    return platform::IoError::with_message(error.kind, path + ": " + platform::display_string(error));
}

// Everything of the record into the folder: the files, the copy of the home, its cut list.
platform::Result<void> write_record(const platform::OwnFolder& folder, std::string_view home, const RunRecord& record) {
    const std::string& path = folder.path();
    const std::string status = record.output ? platform::debug_string(record.output->status) + "\n" : "";
    std::vector<std::pair<std::string_view, std::string_view>> files;
    if (record.stdin_bytes) files.emplace_back("event.json", *record.stdin_bytes);
    if (record.output) {
        files.emplace_back("stdout", record.output->stdout_bytes);
        files.emplace_back("stderr", record.output->stderr_bytes);
        files.emplace_back("exit_status", status);
    }
    for (const auto& [name, bytes] : files) {
        if (auto written = write_new(folder, name, bytes); !written) return about(path, written.error());
    }

    auto home_copy = folder.create_folder("home");
    if (!home_copy) return about(path, home_copy.error());
    auto copied = platform::copy_tree(home, home_copy.value());
    if (!copied) return copied.error();  // it names the path concerned
    if (!copied.value().cut.empty()) {
        std::string lines;
        for (const std::string& line : copied.value().cut) lines += line + "\n";
        if (auto written = write_new(folder, "home-cut.txt", lines); !written) return about(path, written.error());
    }
    return {};
}

}  // namespace

std::optional<std::string> artifact_dir() {
    for (const std::string_view name : {kArtifactDirVariable, kUndeclaredOutputsVariable}) {
        if (auto value = platform::get_env(name); value && !value->empty()) return value;
    }
    return std::nullopt;
}

std::optional<std::string> artifact_dir_problem() {
    const auto dir = artifact_dir();
    if (!dir) return std::nullopt;
    const std::string_view variable =
        platform::get_env(kArtifactDirVariable).value_or("").empty() ? kUndeclaredOutputsVariable : kArtifactDirVariable;
    auto usable = [&]() -> platform::Result<void> {
        // A run that keeps nothing leaves nothing: the folders made here to try the setting are
        // removed again, from the first one that did not exist.
        std::string existing = *dir;
        std::string first_made;
        while (true) {
            auto meta = platform::metadata(existing);
            if (meta || meta.error().kind != platform::ErrorKind::NotFound) break;
            const std::string parent = platform::parent_path(existing);
            if (parent.empty() || parent == existing) break;
            first_made = existing;
            existing = parent;
        }
        if (auto made = platform::create_dir_all(*dir); !made) {
            // Something that is no folder stands there (a dangling link too): say so, not "exists".
            if (made.error().kind == platform::ErrorKind::AlreadyExists)
                return platform::IoError::with_message(platform::ErrorKind::NotADirectory, "not a folder");
            return made.error();
        }
        auto probe = platform::create_unique_dir(*dir, platform::random_names(".caserun-probe-", ""),
                                                 platform::kRandomNameTries, platform::Access::OwnerOnly);
        const std::string tried = first_made.empty() ? (probe ? probe.value().path() : std::string()) : first_made;
        if (!probe) {
            if (!first_made.empty()) (void)platform::remove_dir_all(first_made);
            return probe.error();
        }
        probe = platform::OwnFolder();  // closed first: Windows removes no folder held open
        if (auto left = platform::remove_dir_all(tried)) return left->error;
        return {};
    }();
    if (usable) return std::nullopt;
    return "cannot keep failing runs in " + *dir + " (" + std::string(variable) +
           "): " + platform::display_string(usable.error());
}

platform::Result<std::string> keep_run(std::string_view dir, std::string_view case_name, std::string_view home,
                                       const RunRecord& record) {
    if (auto made = platform::create_dir_all(dir); !made) return about(std::string(dir), made.error());
    auto made = platform::create_unique_dir(dir, case_folder_names(case_name), kMaxSuffix, platform::Access::UserDefault);
    if (!made) return about(std::string(dir), made.error());
    const std::string path = made.value().path();
    auto written = write_record(made.value(), home, record);
    if (written) return path;

    // Whole or not at all: files cut short by a full disk would pass for the tool's own.
    made = platform::OwnFolder();  // closed first: Windows removes no folder held open
    if (auto left = platform::remove_dir_all(path)) {
        return platform::IoError::with_message(written.error().kind,
                                               platform::display_string(written.error()) +
                                                   "; the incomplete folder could not be removed: " + left->path +
                                                   ": " + platform::display_string(left->error));
    }
    return written.error();
}

KeptRun::KeptRun(std::string_view case_name, const IsolatedHome& home)
    : dir_(artifact_dir()), case_name_(case_name), home_(home.path()), unwinding_at_start_(std::uncaught_exceptions()) {
    if (dir_ && !platform::is_absolute_path(*dir_)) {
        if (auto absolute = platform::absolute_path(*dir_)) dir_ = absolute.value();
    }
}

void KeptRun::sent(std::string_view stdin_bytes) {
    if (dir_) record_.stdin_bytes = std::string(stdin_bytes);
}

void KeptRun::got(HookOutput output) {
    if (dir_) record_.output = std::move(output);
}

KeptRun::~KeptRun() {
    if (!dir_ || std::uncaught_exceptions() <= unwinding_at_start_ || platform::undo_begun()) return;
    // A destructor that runs while the case's failure unwinds must not throw.
    try {
        auto kept = keep_run(*dir_, case_name_, home_, record_);
        if (kept) {
            caserun::write_captured_or_stderr(
                {"note: the run of vorn plugin-session-start is kept in ", kept.value(), "\n"});
        } else {
            caserun::write_captured_or_stderr({"note: the run of vorn plugin-session-start could not be kept: ",
                                              platform::display_string(kept.error()), "\n"});
        }
    } catch (...) {
    }
}

}  // namespace suite
