// Platform-independent parts of child processes: the start (check, resolution, the tree put on
// the undo list), moves, the ending destructor.
#include "caserun/platform/process/process.hpp"

#include <chrono>
#include <thread>

#include "caserun/platform/files/files.hpp"
#include "caserun/platform/process/native/process_start.hpp"

namespace caserun::platform {

namespace {

// How long a destroyed Child, its tree ended, is waited for before it is let go.
constexpr std::chrono::seconds kEndedChildWait{5};

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

IoError invalid_input(std::string text) { return IoError::with_message(ErrorKind::InvalidInput, std::move(text)); }

}  // namespace

Child::Child(native::StartedProcess&& started)
    : stdin_pipe(std::move(started.stdin_pipe)),
      stdout_pipe(std::move(started.stdout_pipe)),
      stderr_pipe(std::move(started.stderr_pipe)),
      pid_(started.pid),
      process_(std::move(started.process)),
      tree_(started.tree) {}

Child::Child(Child&& other) noexcept
    : stdin_pipe(std::move(other.stdin_pipe)),
      stdout_pipe(std::move(other.stdout_pipe)),
      stderr_pipe(std::move(other.stderr_pipe)),
      pid_(std::exchange(other.pid_, -1)),
      process_(std::move(other.process_)),
      tree_(std::exchange(other.tree_, -1)),
      tree_undo_(std::move(other.tree_undo_)) {}

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        { Child previous(std::move(*this)); }  // ended and waited for like any destroyed Child
        stdin_pipe = std::move(other.stdin_pipe);
        stdout_pipe = std::move(other.stdout_pipe);
        stderr_pipe = std::move(other.stderr_pipe);
        pid_ = std::exchange(other.pid_, -1);
        process_ = std::move(other.process_);
        tree_ = std::exchange(other.tree_, -1);
        tree_undo_ = std::move(other.tree_undo_);
    }
    return *this;
}

Child::~Child() {
    // Our pipe ends go first: a child blocked reading its input or writing a full output pipe
    // then sees end of input or a broken pipe.
    stdin_pipe.close();
    stdout_pipe.close();
    stderr_pipe.close();
    // Nothing the child started outlives the Child: a tree is ended whole, waited for or not.
    end_tree();
    if (pid_ != -1) {
        // Not waited for: nobody wants what it does any more. Until it is waited for, its group id
        // (or job) cannot name anyone else's.
        const auto give_up = std::chrono::steady_clock::now() + kEndedChildWait;
        while (pid_ != -1 && std::chrono::steady_clock::now() < give_up) {
            auto done = try_wait();
            if (!done) break;
            if (!done.value()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    forget_tree();
}

TreeEnd Child::end_tree() { return tree_ == -1 ? TreeEnd{} : native::end_tree(tree_); }

void Child::forget_tree() {
    if (tree_ == -1) return;
    tree_undo_.dismiss();
    native::release_tree(std::exchange(tree_, -1));
}

Result<Child> spawn(const Command& command) {
    if (auto checked = check_command(command); !checked) return checked.error();
    auto program = native::resolve_program(command);
    if (!program) return program.error();
    if (!command.working_dir.empty() && !is_absolute_path(program.value())) {
        program = absolute_path(program.value());
        if (!program) return program.error();
    }
    // Taken before the start: an interrupt's clean-up either waits for this start and ends the
    // tree, or has begun already and no child starts.
    auto slot = reserve_undo(UndoStage::EndProcesses);
    if (!slot) return IoError::with_message(ErrorKind::Interrupted, "the process is being interrupted; no child starts");
    auto started = native::start_process(command, program.value());
    if (!started) return started.error();
    Child child(std::move(started).value());
    const std::intptr_t tree = child.tree_;
    child.tree_undo_ = slot->commit([tree] { (void)native::end_tree(tree); });
    return child;
}

Result<void> check_command(const Command& command) {
    bool nul = has_nul(command.program);
    for (const auto& arg : command.args) nul = nul || has_nul(arg);
    for (const auto& [name, value] : command.env_changes) nul = nul || has_nul(name) || (value && has_nul(*value));
    nul = nul || has_nul(command.working_dir);
    if (nul) return invalid_input("nul byte found in provided data");
    if (command.program.empty() || is_path_separator(command.program.back()))
        return invalid_input("program path has no file name");
    return {};
}

}  // namespace caserun::platform
