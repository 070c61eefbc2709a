// Keeping a failing case's folder: the artifacts folder, the record's files and the copy.
#include "caserun/cli/kept_folder.hpp"

#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "caserun/cli/folder_chain.hpp"
#include "caserun/platform/cleanup/interrupt.hpp"
#include "caserun/platform/cleanup/undo.hpp"
#include "caserun/platform/files/copy_tree.hpp"
#include "caserun/platform/files/entry_gate.hpp"
#include "caserun/platform/files/safe_create.hpp"
#include "caserun/platform/system/environment.hpp"

namespace caserun {

namespace {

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

// One file of the record, in the folders its name goes through (made at their first file, kept
// open in `folders` by their path in the record).
platform::Result<void> write_kept_file(const platform::OwnFolder& top, std::map<std::string, platform::OwnFolder>& folders,
                                       const KeptFile& file) {
    const platform::OwnFolder* into = &top;
    std::string_view rest = file.name;
    for (auto slash = rest.find('/'); slash != std::string_view::npos; slash = rest.find('/')) {
        const std::string within(file.name.substr(0, file.name.size() - rest.size() + slash));
        auto found = folders.find(within);
        if (found == folders.end()) {
            auto made = into->create_folder(rest.substr(0, slash));
            if (!made) return made.error();
            found = folders.emplace(within, std::move(made).value()).first;
        }
        into = &found->second;
        rest.remove_prefix(slash + 1);
    }
    return write_new(*into, rest, file.bytes);
}

// Everything of the record into the folder: the files, the copy of the folder, its cut list. The
// folders made for the files are closed again on the way out: Windows neither moves nor removes
// a folder held open.
platform::Result<void> write_record(const platform::OwnFolder& top, std::string_view folder, std::string_view copy_name,
                                    const std::vector<KeptFile>& files) {
    const std::string& path = top.path();
    {
        std::map<std::string, platform::OwnFolder> folders;
        for (const KeptFile& file : files) {
            if (auto written = write_kept_file(top, folders, file); !written) return about(path, written.error());
        }
    }

    auto copy = top.create_folder(copy_name);
    if (!copy) return about(path, copy.error());
    auto copied = platform::copy_tree(folder, copy.value());
    if (!copied) return copied.error();  // it names the path concerned
    if (!copied.value().cut.empty()) {
        std::string lines;
        for (const std::string& line : copied.value().cut) lines += line + "\n";
        if (auto written = write_new(top, std::string(copy_name) + "-cut.txt", lines); !written) {
            return about(path, written.error());
        }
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

platform::Result<std::string> keep_folder(std::string_view dir, std::string_view case_name, std::string_view folder,
                                          std::string_view copy_name, const std::vector<KeptFile>& files) {
    const std::string into(dir);
    // Written under a temporary name that an interrupt's clean-up removes, and put in place whole.
    // Every entry is made through the gate, which the removal closes first: nothing the copy
    // still makes outlives it.
    auto gate = std::make_shared<platform::EntryGate>();
    auto slot = platform::reserve_undo();
    if (!slot) return interrupted();
    std::vector<std::string> made;  // the folders made above it: they stay once they hold the kept record
    auto temp = in_folder_chain<platform::OwnFolder>(into, made, [&] {
        return platform::create_unique_dir(into, platform::random_names("." + std::string(case_name) + "-", ".tmp"),
                                           platform::kRandomNameTries, platform::Access::UserDefault);
    });
    if (!temp) return about(into, temp.error());
    const std::string temp_path = temp.value().path();
    temp.value().admit_through(gate);
    platform::UndoStep removal = slot->commit([temp_path, gate, made] {
        gate->close();
        (void)take_away_made(temp_path, made);
    });

    auto written = write_record(temp.value(), folder, copy_name, files);
    temp.value() = platform::OwnFolder();  // closed first: Windows neither moves nor removes a folder held open
    std::optional<platform::IoError> failure;
    if (written) {
        auto placed = place(temp_path, into, case_name, *gate);
        if (placed) {
            removal.dismiss();
            return placed;
        }
        failure = placed.error();
    } else {
        failure = written.error();
    }

    // Whole or not at all: files cut short by a full disk would pass for the program's own.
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

}  // namespace caserun
