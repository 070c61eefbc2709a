// The case's own folder: made fresh and owner-only under the temporary folder (TEST_TMPDIR when
// set), kept when its case fails, removed when it ends.
#include "caserun/failure.hpp"
#include "caserun/cli/case_folder.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "caserun/capture.hpp"
#include "caserun/cli/kept_folder.hpp"
#include "caserun/expectations.hpp"
#include "caserun/failure_report.hpp"
#include "caserun/platform/cleanup/interrupt.hpp"
#include "caserun/platform/cleanup/undo.hpp"
#include "caserun/platform/console/console.hpp"
#include "caserun/platform/files/entry_gate.hpp"
#include "caserun/platform/files/files.hpp"
#include "caserun/platform/files/safe_create.hpp"
#include "caserun/platform/system/environment.hpp"
#include "caserun/platform/system/random.hpp"
#include "caserun/platform/text/debug_text.hpp"
#include "caserun/skip.hpp"

namespace caserun {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kNameChars = 6;
constexpr int kMaxAttempts = 65536;
constexpr int kReseedBeforeAttempt = 4;

// A seed from the secure source, when it answers.
std::optional<std::uint64_t> secure_seed() {
    std::array<std::byte, sizeof(std::uint64_t)> bytes{};
    if (!platform::fill_secure_random(bytes)) return std::nullopt;
    std::uint64_t seed = 0;
    for (std::byte b : bytes) seed = (seed << 8) | static_cast<std::uint64_t>(b);
    return seed;
}

// Seeded from the secure source (one system call), else from std::random_device. Not from
// std::random_device first: making one asks the processor for its random instructions, which a
// virtual machine answers slowly, and every case's thread makes its own generator.
std::mt19937_64& thread_generator() {
    thread_local std::mt19937_64 generator{[] {
        if (const auto seed = secure_seed()) return *seed;
        return static_cast<std::uint64_t>(std::random_device{}());
    }()};
    return generator;
}

// Reseeds from the secure source; when it does not answer, the old sequence goes on.
void reseed_from_secure_source(std::mt19937_64& generator) {
    if (const auto seed = secure_seed()) generator.seed(*seed);
}

std::string draw_name(std::mt19937_64& generator) {
    std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
    std::string name = ".tmp";
    for (std::size_t i = 0; i < kNameChars; ++i) name += kAlphabet[pick(generator)];
    return name;
}

// The error of an attempt: the underlying kind, wrapping the path and the underlying error.
platform::IoError path_error(const std::string& path, const platform::IoError& error) {
    return platform::IoError::custom(
        error.kind, "PathError { path: " + platform::debug_quote(path) + ", err: " + platform::debug_string(error) + " }");
}

platform::IoError interrupted() {
    return platform::IoError::with_message(platform::ErrorKind::Interrupted, "the run is being interrupted");
}

// A folder that cannot be removed completely is no failure of the case, but it is never left in
// silence: one line on the process's standard error, past any capture, names what stayed. The
// gate is closed first, so that nothing the case still makes in the folder comes after the removal.
void remove_folder(const std::string& path, platform::EntryGate& gate) {
    gate.close();
    if (auto failure = platform::remove_dir_all(path)) {
        (void)platform::write_stderr("warning: could not remove " + failure->path + ": " +
                                     platform::display_string(failure->error) + "\n");
    }
}

// A case's name as one safe component of a path.
std::string folder_name_of(std::string_view case_name) {
    std::string name(case_name);
    for (char& c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '-' || c == '.';
        if (!plain) c = '_';
    }
    // "." and ".." name other folders.
    if (name.find_first_not_of('.') == std::string::npos) name.insert(0, "_");
    return name;
}

// One line of a run's `command` file: "<what> <text quoted>".
void add_line(std::string& lines, std::string_view what, std::string_view text) {
    lines.append(what).append(" ").append(platform::debug_quote(text)).append("\n");
}

// What the run was asked to do, one item a line.
std::string command_lines(const Run& run) {
    const platform::Command& command = run.command();
    std::string lines;
    add_line(lines, "program", command.program);
    for (const std::string& arg : command.args) add_line(lines, "arg", arg);
    for (const auto& [name, value] : command.env_changes) {
        if (value) {
            add_line(lines, "set " + platform::debug_quote(name) + " to", *value);
        } else {
            add_line(lines, "remove", name);
        }
    }
    if (!command.working_dir.empty()) add_line(lines, "working folder", command.working_dir);
    if (run.stdin_path()) add_line(lines, "stdin file", *run.stdin_path());
    if (run.time_limit()) {
        char seconds[64];
        std::snprintf(seconds, sizeof seconds, "time limit %.9g s\n", std::chrono::duration<double>(*run.time_limit()).count());
        lines += seconds;
    }
    return lines;
}

}  // namespace

// The folder's removal, and what a failure keeps with the record that goes with it.
struct CaseFolder::State {
    std::shared_ptr<platform::EntryGate> gate;  // closed when the removal begins
    platform::UndoStep removal;                 // removes the folder: on destruction, or on an interrupt
    std::optional<std::string> dir;  // the artifacts folder, absolute; none: nothing is kept
    std::string case_name;
    std::string copy_name;
    std::string subject;
    int unwinding_at_start = 0;
    std::mutex mutex;  // the record, for runs on several threads
    std::vector<KeptFile> files;
    int runs = 0;

    // The case fails: the folder ends in a failure's unwinding (a skip's is none), or checks
    // that let the case go on have failed.
    bool case_fails() const {
        if (std::uncaught_exceptions() > unwinding_at_start && !skipping()) return true;
        const auto recorded = current_failure_record();
        return recorded && recorded->any();
    }
};

platform::NameSource case_folder_names() {
    // Set up for this one creation from the thread's generator.
    auto generator = std::make_shared<std::mt19937_64>(thread_generator()());
    return [generator](int attempt) -> platform::Result<std::string> {
        if (attempt == kReseedBeforeAttempt) reseed_from_secure_source(*generator);
        return draw_name(*generator);
    };
}

CaseFolder::CaseFolder(std::string path, std::unique_ptr<State> state)
    : path_(std::move(path)), state_(std::move(state)) {}

CaseFolder::CaseFolder(std::source_location where) : CaseFolder(CaseFolderOptions{}, where) {}

CaseFolder::CaseFolder(CaseFolderOptions options, std::source_location where) {
    auto made = make(std::move(options));
    if (!made) {
        // Refused by an interrupt's clean-up: the interrupt ends the process, not this case.
        if (made.error().kind == platform::ErrorKind::Interrupted) platform::wait_if_interrupted();
        fail("the case's folder could not be made: " + platform::debug_string(made.error()), where);
    }
    CaseFolder& folder = made.value();
    path_ = std::move(folder.path_);
    state_ = std::move(folder.state_);
}

CaseFolder::CaseFolder(CaseFolder&& other) noexcept
    : path_(std::move(other.path_)), state_(std::move(other.state_)) {}

platform::Result<CaseFolder> CaseFolder::make(CaseFolderOptions options) {
    // Under a test environment that gives each test a private scratch folder, case folders go there.
    std::string base = platform::get_env("TEST_TMPDIR").value_or("");
    if (base.empty()) base = platform::temp_dir();
    if (!platform::is_absolute_path(base)) {
        auto cwd = platform::current_dir();
        if (!cwd) return cwd.error();
        base = platform::join_path(cwd.value(), base);
    }

    const platform::NameSource names = options.names ? std::move(options.names) : case_folder_names();
    std::string attempted;  // the path of the latest attempt, which its error names
    const platform::NameSource named = [&](int attempt) {
        auto name = names(attempt);
        if (name) attempted = platform::join_path(base, name.value());
        return name;
    };
    // Everything the removal needs is there before the folder is, so that nothing can fail between.
    auto gate = std::make_shared<platform::EntryGate>();
    auto state = std::make_unique<State>();
    state->gate = gate;
    state->dir = artifact_dir();
    if (state->dir && !platform::is_absolute_path(*state->dir)) {
        if (auto absolute = platform::absolute_path(*state->dir)) state->dir = absolute.value();
    }
    state->case_name = folder_name_of(options.case_name.empty() ? current_thread_name() : options.case_name);
    state->copy_name = std::move(options.copy_name);
    state->subject = std::move(options.subject);
    state->unwinding_at_start = std::uncaught_exceptions();
    // Taken before the first attempt: an interrupt either waits for the making and removes the
    // folder, or has begun already and nothing is made.
    auto slot = platform::reserve_undo();
    if (!slot) return path_error(base, interrupted());
    auto made = platform::create_unique_dir(base, named, kMaxAttempts, platform::Access::OwnerOnly);
    if (!made) {
        // A clash on every attempt is the one AlreadyExists that comes back.
        if (made.error().kind == platform::ErrorKind::AlreadyExists) {
            return path_error(base, platform::IoError::with_message(platform::ErrorKind::AlreadyExists,
                                                                    "too many temporary files exist"));
        }
        return path_error(attempted, made.error());
    }
    std::string path = made.value().path();
    made.value() = platform::OwnFolder();  // the folder is filled by path: it is not held
    state->removal = slot->commit([path, gate] { remove_folder(path, *gate); });
    return CaseFolder(std::move(path), std::move(state));
}

CaseFolder::~CaseFolder() {
    if (state_ && state_->dir && !platform::undo_begun() && state_->case_fails()) {
        // A destructor that runs while the case's failure unwinds must not throw.
        try {
            auto kept = keep_folder(*state_->dir, state_->case_name, path_, state_->copy_name, state_->files);
            // A keeping an interrupt cut short is the interrupt's: nothing is said of it.
            if (!platform::undo_begun()) {
                if (kept) {
                    write_captured_or_stderr({"note: ", state_->subject, " is kept in ", kept.value(), "\n"});
                } else {
                    write_captured_or_stderr({"note: ", state_->subject, " could not be kept: ",
                                              platform::display_string(kept.error()), "\n"});
                }
            }
        } catch (...) {
        }
    }
    if (state_) state_->removal.run();
}

std::string CaseFolder::path(std::string_view relative) const { return platform::join_path(path_, relative); }

void CaseFolder::write(std::string_view relative, std::string_view bytes, std::source_location where) {
    const std::string file = path(relative);
    platform::Result<void> written;
    const bool filled = fill([&] {
        const std::string parent = platform::parent_path(file);
        if (parent != path_) written = platform::create_dir_all_below(path_, parent);
        if (written) written = platform::write_file(file, bytes);
    });
    if (!filled) platform::wait_if_interrupted();
    if (!written) fail("could not write " + file + ": " + platform::display_string(written.error()), where);
}

bool CaseFolder::fill(const std::function<void()>& make) {
    const auto pass = state_->gate->enter();
    if (!pass) return false;
    make();
    return true;
}

RunResult CaseFolder::run(const Run& run, std::source_location where) {
    if (!keeps()) return caserun::run(run, where);
    std::string folder;
    {
        const std::lock_guard lock(state_->mutex);
        folder = "run-" + std::to_string(++state_->runs) + "/";
        state_->files.push_back({folder + "command", command_lines(run)});
        if (run.command().stdin_bytes) state_->files.push_back({folder + "stdin", *run.command().stdin_bytes});
    }
    RunResult result = caserun::run(run, where);
    std::string status = platform::debug_string(result.status()) + "\n";
    if (result.timed_out) status += "the time limit passed\n";
    const std::lock_guard lock(state_->mutex);
    state_->files.push_back({folder + "stdout", result.out});
    state_->files.push_back({folder + "stderr", result.err});
    state_->files.push_back({folder + "exit_status", std::move(status)});
    return result;
}

bool CaseFolder::keeps() const { return state_ && state_->dir.has_value(); }

void CaseFolder::record(std::string name, std::string bytes) {
    if (!keeps()) return;
    const std::lock_guard lock(state_->mutex);
    state_->files.push_back({std::move(name), std::move(bytes)});
}

}  // namespace caserun
