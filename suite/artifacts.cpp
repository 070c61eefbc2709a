// Keeping a failing case's run: the folder, its files and the copy of the home.
#include "suite/artifacts.hpp"

#include <exception>
#include <utility>
#include <vector>

#include "caserun/platform/files/copy_tree.hpp"
#include "caserun/platform/files/safe_create.hpp"
#include "caserun/platform/process/undo.hpp"
#include "caserun/platform/system/environment.hpp"
#include "caserun/platform/text/debug_text.hpp"
#include "caserun/capture.hpp"

namespace suite {

namespace {

constexpr int kMaxSuffix = 100;

caserun::platform::Result<caserun::platform::OwnFolder> new_case_folder(std::string_view dir, std::string_view case_name) {
    if (auto made = caserun::platform::create_dir_all(dir); !made) return made.error();
    for (int suffix = 1; suffix <= kMaxSuffix; ++suffix) {
        std::string name(case_name);
        if (suffix > 1) name += "-" + std::to_string(suffix);
        auto folder = caserun::platform::OwnFolder::create(caserun::platform::join_path(dir, name));
        if (folder || folder.error().kind != caserun::platform::ErrorKind::AlreadyExists) return folder;
    }
    return caserun::platform::IoError::with_message(caserun::platform::ErrorKind::AlreadyExists,
                                           "no new folder for " + std::string(case_name) + " could be made in " +
                                               std::string(dir) + ": " + std::to_string(kMaxSuffix) +
                                               " names in a row were taken");
}

caserun::platform::Result<void> write_new(const caserun::platform::OwnFolder& folder, std::string_view name, std::string_view bytes) {
    auto file = folder.create_file(name);
    if (!file) return file.error();
    return file.value().write_all(bytes);
}

// An error with the path it concerns, for the note.
caserun::platform::IoError about(const std::string& path, const caserun::platform::IoError& error) {
    return caserun::platform::IoError::with_message(error.kind, path + ": " + caserun::platform::display_string(error));
}

}  // namespace

std::optional<std::string> artifact_dir() {
    for (const std::string_view name : {kArtifactDirVariable, kUndeclaredOutputsVariable}) {
        if (auto value = caserun::platform::get_env(name); value && !value->empty()) return value;
    }
    return std::nullopt;
}

caserun::platform::Result<std::string> keep_run(std::string_view dir, std::string_view case_name, std::string_view home,
                                       const RunRecord& record) {
    auto made = new_case_folder(dir, case_name);
    if (!made) return about(std::string(dir), made.error());
    const caserun::platform::OwnFolder& folder = made.value();
    const std::string& path = folder.path();

    const std::string status = record.output ? caserun::platform::debug_string(record.output->status) + "\n" : "";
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
    auto copied = caserun::platform::copy_tree(home, home_copy.value());
    if (!copied) return about(std::string(home), copied.error());
    if (!copied.value().cut.empty()) {
        std::string lines;
        for (const std::string& line : copied.value().cut) lines += line + "\n";
        if (auto written = write_new(folder, "home-cut.txt", lines); !written) return about(path, written.error());
    }
    return path;
}

KeptRun::KeptRun(std::string_view case_name, const IsolatedHome& home)
    : dir_(artifact_dir()), case_name_(case_name), home_(home.path()), unwinding_at_start_(std::uncaught_exceptions()) {
    if (dir_ && !caserun::platform::is_absolute_path(*dir_)) {
        if (auto absolute = caserun::platform::absolute_path(*dir_)) dir_ = absolute.value();
    }
}

void KeptRun::sent(std::string_view stdin_bytes) {
    if (dir_) record_.stdin_bytes = std::string(stdin_bytes);
}

void KeptRun::got(const HookOutput& output) {
    if (dir_) record_.output = output;
}

KeptRun::~KeptRun() {
    if (!dir_ || std::uncaught_exceptions() <= unwinding_at_start_ || caserun::platform::undo_begun()) return;
    // A destructor that runs while the case's failure unwinds must not throw.
    try {
        auto kept = keep_run(*dir_, case_name_, home_, record_);
        if (kept) {
            caserun::write_captured_or_stderr(
                {"note: the run of vorn plugin-session-start is kept in ", kept.value(), "\n"});
        } else {
            caserun::write_captured_or_stderr({"note: the run of vorn plugin-session-start could not be kept: ",
                                              caserun::platform::display_string(kept.error()), "\n"});
        }
    } catch (...) {
    }
}

}  // namespace suite
