// Platform-independent parts of child processes: moves, the waiting destructor, the request
// check, the status text.
#include "platform/process.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/files.hpp"
#include "platform/process_tree.hpp"

namespace platform {

namespace {

// The trees of every child not yet destroyed, for an interrupt to end. Never destroyed: an
// interrupt may come while the process is already ending.
struct LiveTrees {
    std::mutex mutex;
    std::vector<std::intptr_t> trees;
    bool closed = false;  // end_all_trees has run
};
LiveTrees& live_trees() {
    static auto* trees = new LiveTrees;
    return *trees;
}

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

IoError invalid_input(std::string text) { return IoError::with_message(ErrorKind::InvalidInput, std::move(text)); }

}  // namespace

PipeEnd& PipeEnd::operator=(PipeEnd&& other) noexcept {
    if (this != &other) {
        close();
        native_ = std::exchange(other.native_, -1);
    }
    return *this;
}

Child::Child(Child&& other) noexcept
    : stdin_pipe(std::move(other.stdin_pipe)),
      stdout_pipe(std::move(other.stdout_pipe)),
      stderr_pipe(std::move(other.stderr_pipe)),
      native_(std::exchange(other.native_, -1)),
      tree_(std::exchange(other.tree_, -1)) {}

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        stdin_pipe.close();
        stdout_pipe.close();
        stderr_pipe.close();
        if (native_ != -1) (void)wait();
        forget_tree();
        stdin_pipe = std::move(other.stdin_pipe);
        stdout_pipe = std::move(other.stdout_pipe);
        stderr_pipe = std::move(other.stderr_pipe);
        native_ = std::exchange(other.native_, -1);
        tree_ = std::exchange(other.tree_, -1);
    }
    return *this;
}

Child::~Child() {
    // Our pipe ends go first: a child blocked reading its input or writing a full output pipe
    // then sees end of input or a broken pipe and can end, instead of waiting for us forever.
    stdin_pipe.close();
    stdout_pipe.close();
    stderr_pipe.close();
    if (native_ != -1) (void)wait();
    forget_tree();
}

void Child::end_tree() {
    if (tree_ != -1) tree::end(tree_);
}

void Child::forget_tree() {
    if (tree_ == -1) return;
    LiveTrees& live = live_trees();
    {
        std::lock_guard lock(live.mutex);
        std::erase(live.trees, tree_);
    }
    tree::release(std::exchange(tree_, -1));
}

void end_all_trees() {
    LiveTrees& live = live_trees();
    std::lock_guard lock(live.mutex);
    live.closed = true;
    for (std::intptr_t tree : live.trees) tree::end(tree);
}

std::unique_lock<std::mutex> tree::hold() { return std::unique_lock(live_trees().mutex); }

bool tree::closed(const std::unique_lock<std::mutex>&) { return live_trees().closed; }

void tree::remember(std::intptr_t tree, const std::unique_lock<std::mutex>&) { live_trees().trees.push_back(tree); }

IoError tree::refused_start() {
    return IoError::with_message(ErrorKind::Interrupted, "the process is being interrupted; no child starts");
}

Result<void> check_spawn_request(const SpawnRequest& request) {
    bool nul = has_nul(request.program);
    for (const auto& arg : request.args) nul = nul || has_nul(arg);
    for (const auto& [name, value] : request.env_changes) nul = nul || has_nul(name) || (value && has_nul(*value));
    if (nul) return invalid_input("nul byte found in provided data");
    if (request.program.empty() || is_path_separator(request.program.back()))
        return invalid_input("program path has no file name");
    return {};
}

std::string debug_string(const ExitStatus& status) {
    if (status.signal) return "ExitStatus(ExitStatus(signal: " + std::to_string(*status.signal) + "))";
    return "ExitStatus(ExitStatus(" + std::to_string(status.code) + "))";
}

}  // namespace platform
