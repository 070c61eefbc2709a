// POSIX child processes: the start (three close-on-exec pipes, the arguments and environment
// prepared for the keeper that starts the child), waiting through the keeper, pipe I/O.
#include "caserun/platform/process/process.hpp"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "caserun/platform/native/fd_posix.hpp"
#include "caserun/platform/process/native/process_start.hpp"
#include "caserun/platform/process/native/tree_posix.hpp"

extern char** environ;

namespace caserun::platform {

namespace {

using posix::Fd;
using posix::fd_of;

struct Pipe {
    Fd read;
    Fd write;
};

// Both ends close-on-exec from the start (pipe2), so a child started at this moment by another
// thread cannot inherit them. Ends are kept above the standard descriptors: otherwise one child
// end could be overwritten by the dup2 that installs another before it is itself installed.
Result<Pipe> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return IoError::last_os_error();
    Pipe pipe{Fd(fds[0]), Fd(fds[1])};
    for (Fd* end : {&pipe.read, &pipe.write}) {
        if (end->get() > 2) continue;
        Fd moved(::fcntl(end->get(), F_DUPFD_CLOEXEC, 3));
        if (!moved.valid()) return IoError::last_os_error();
        *end = std::move(moved);
    }
    return pipe;
}

// The inherited environment with the changes applied, and nothing else; a later change of a name
// wins.
std::vector<std::string> child_environment(const Command& command) {
    std::map<std::string, std::optional<std::string>> changes;
    for (const auto& [name, value] : command.env_changes) changes[name] = value;

    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        const std::string_view name = text.substr(0, text.find('='));
        if (changes.find(std::string(name)) == changes.end()) entries.emplace_back(text);
    }
    for (const auto& [name, value] : changes) {
        if (value) entries.push_back(name + "=" + *value);
    }
    return entries;
}

bool is_executable_file(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// A child is waited for through its keeper, which the process must be able to wait for in turn:
// with SIGCHLD ignored (inherited, as some service managers and wrappers leave it) or its
// SA_NOCLDWAIT flag set, the system reaps every child at once and no wait finds it. The default is
// put back once, at the first start; a handler someone installed is left alone.
void wait_for_children_again() {
    static const bool done = [] {
        struct sigaction current {};
        if (::sigaction(SIGCHLD, nullptr, &current) != 0) return false;
        const bool ignored = current.sa_handler == SIG_IGN;
        const bool unwaited = current.sa_handler == SIG_DFL && (current.sa_flags & SA_NOCLDWAIT) != 0;
        if (!ignored && !unwaited) return false;
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        return ::sigaction(SIGCHLD, &fallback, nullptr) == 0;
    }();
    (void)done;
}

// A bare name is searched in the child's PATH when the command sets it, else in the process's own.
}  // namespace

Result<std::string> native::resolve_program(const Command& command) {
    if (command.program.find('/') != std::string::npos) return command.program;

    std::optional<std::string> path;
    for (const auto& [name, value] : command.env_changes) {
        if (name == "PATH") path = value;
    }
    if (!path) {
        const char* own = ::getenv("PATH");
        path = own ? own : "/usr/local/bin:/usr/bin:/bin";
    }
    std::string_view dirs = *path;
    while (true) {
        const auto colon = dirs.find(':');
        std::string dir(dirs.substr(0, colon));
        if (dir.empty()) dir = ".";
        std::string candidate = dir + "/" + command.program;
        if (is_executable_file(candidate)) return candidate;
        if (colon == std::string_view::npos) break;
        dirs.remove_prefix(colon + 1);
    }
    return IoError::with_message(ErrorKind::NotFound, "program not found");
}

namespace {

std::vector<char*> c_strings(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (auto& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

Result<std::size_t> PipeEnd::read(std::span<char> buffer) {
    while (true) {
        const ssize_t n = ::read(fd_of(end_), buffer.data(), buffer.size());
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return IoError::last_os_error();
    }
}

Result<void> PipeEnd::write_all(std::string_view bytes) { return posix::write_all_fd(fd_of(end_), bytes); }

Result<ExitStatus> Child::wait() {
    if (pid_ == -1) return IoError::with_message(ErrorKind::InvalidInput, "child was already waited for");
    auto status = native::tool_status(tree_, true);
    if (!status) return status.error();
    pid_ = -1;
    return *status.value();
}

Result<std::optional<ExitStatus>> Child::try_wait() {
    if (pid_ == -1) return IoError::with_message(ErrorKind::InvalidInput, "child was already waited for");
    auto status = native::tool_status(tree_, false);
    if (!status) return status.error();
    if (status.value()) pid_ = -1;
    return status;
}

Result<native::StartedProcess> native::start_process(const Command& command, const std::string& program) {
    posix::ignore_sigpipe();
    wait_for_children_again();

    Pipe in, out, err;
    for (Pipe* pipe : {&in, &out, &err}) {
        auto made = make_pipe();
        if (!made) return made.error();
        *pipe = std::move(made).value();
    }
    std::vector<std::string> argv_texts;
    argv_texts.reserve(command.args.size() + 1);
    argv_texts.push_back(command.program);
    argv_texts.insert(argv_texts.end(), command.args.begin(), command.args.end());
    std::vector<std::string> env_texts = child_environment(command);
    std::vector<char*> argv = c_strings(argv_texts);
    std::vector<char*> envp = c_strings(env_texts);

    const native::ToolPlan plan{program.c_str(), argv.data(), envp.data(), in.read.get(), out.write.get(),
                                err.write.get(), command.working_dir.empty() ? nullptr : command.working_dir.c_str()};
    auto started = native::start_tree(plan);
    if (!started) return started.error();

    // The child's ends close here, with the Pipe holders: the keeper had its own copies.
    return StartedProcess{started.value().tool, OwnedHandle(), started.value().tree, PipeEnd(in.write.take()),
                          PipeEnd(out.read.take()), PipeEnd(err.read.take())};
}

}  // namespace caserun::platform
