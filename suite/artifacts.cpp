// Keeping a failing case's run: the folder, its files and the copy of the home.
#include "suite/artifacts.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "caserun/platform/files/copy_tree.hpp"
#include "caserun/platform/files/entry_gate.hpp"
#include "caserun/platform/files/safe_create.hpp"
#include "caserun/platform/cleanup/interrupt.hpp"
#include "caserun/platform/cleanup/undo.hpp"
#include "caserun/platform/system/environment.hpp"
#include "caserun/platform/text/debug_text.hpp"
#include "caserun/capture.hpp"
#include "suite/folder_chain.hpp"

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

platform::IoError interrupted() {
    return platform::IoError::with_message(platform::ErrorKind::Interrupted, "the run is being interrupted");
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

// Moves the whole record from its temporary folder to its name: the case's name, else
// "<name>-2", "-3", ... up to "-100". Under the gate, so that an interrupt's removal either waits
// for the move or has begun and nothing moves; once the clean-up has begun, nothing is kept.
platform::Result<std::string> place(const std::string& temp, const std::string& dir, std::string_view case_name,
                                    platform::EntryGate& gate) {
    const auto pass = gate.enter();
    if (!pass || platform::undo_begun()) return interrupted();
    const platform::NameSource names = case_folder_names(case_name);
    for (int attempt = 1; attempt <= kMaxSuffix; ++attempt) {
        const std::string path = platform::join_path(dir, names(attempt).value());
        auto moved = platform::rename_dir_new(temp, path);
        if (moved) return path;
        if (moved.error().kind != platform::ErrorKind::AlreadyExists) return about(path, moved.error());
    }
    return about(dir, platform::IoError::with_message(platform::ErrorKind::AlreadyExists,
                                                      "no new folder could be made in " + dir + ": " +
                                                          std::to_string(kMaxSuffix) + " names in a row were taken"));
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
        // A run that keeps nothing leaves nothing, an interrupt's included: what the trial makes
        // is on the undo list while it stands.
        auto slot = platform::reserve_undo();
        if (!slot) platform::wait_if_interrupted();
        std::vector<std::string> made;
        auto probe = in_folder_chain<platform::OwnFolder>(*dir, made, [&] {
            return platform::create_unique_dir(*dir, platform::random_names(".caserun-probe-", ""),
                                               platform::kRandomNameTries, platform::Access::OwnerOnly);
        });
        platform::Result<void> tried;
        std::string probe_path;
        if (probe) {
            probe_path = probe.value().path();
            probe.value() = platform::OwnFolder();  // closed first: Windows removes no folder held open
        } else {
            tried = probe.error();
        }
        platform::UndoStep removal = slot->commit([probe_path, made] { (void)take_away_made(probe_path, made); });
        removal.run([&] {
            if (auto left = take_away_made(probe_path, made)) tried = left->error;
        });
        return tried;
    }();
    if (usable) return std::nullopt;
    return "cannot keep failing runs in " + *dir + " (" + std::string(variable) +
           "): " + platform::display_string(usable.error());
}

platform::Result<std::string> keep_run(std::string_view dir, std::string_view case_name, std::string_view home,
                                       const RunRecord& record) {
    const std::string folder(dir);
    // Written under a temporary name that an interrupt's clean-up removes, and put in place whole.
    // Every entry is made through the gate, which the removal closes first: nothing the copy
    // still makes outlives it.
    auto gate = std::make_shared<platform::EntryGate>();
    auto slot = platform::reserve_undo();
    if (!slot) return interrupted();
    std::vector<std::string> made;  // the folders made above it: they stay once they hold the kept run
    auto temp = in_folder_chain<platform::OwnFolder>(folder, made, [&] {
        return platform::create_unique_dir(folder, platform::random_names("." + std::string(case_name) + "-", ".tmp"),
                                           platform::kRandomNameTries, platform::Access::UserDefault);
    });
    if (!temp) return about(folder, temp.error());
    const std::string temp_path = temp.value().path();
    temp.value().admit_through(gate);
    platform::UndoStep removal = slot->commit([temp_path, gate, made] {
        gate->close();
        (void)take_away_made(temp_path, made);
    });

    auto written = write_record(temp.value(), home, record);
    temp.value() = platform::OwnFolder();  // closed first: Windows neither moves nor removes a folder held open
    std::optional<platform::IoError> failure;
    if (written) {
        auto placed = place(temp_path, folder, case_name, *gate);
        if (placed) {
            removal.dismiss();
            return placed;
        }
        failure = placed.error();
    } else {
        failure = written.error();
    }

    // Whole or not at all: files cut short by a full disk would pass for the tool's own.
    std::optional<platform::RemoveError> left;
    removal.run([&] {
        gate->close();
        left = take_away_made(temp_path, made);
    });
    if (left) {
        return platform::IoError::with_message(failure->kind, platform::display_string(*failure) +
                                                                  "; the incomplete folder could not be removed: " +
                                                                  left->path + ": " + platform::display_string(left->error));
    }
    return *failure;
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
        // A keeping an interrupt cut short is the interrupt's: nothing is said of it.
        if (platform::undo_begun()) return;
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
