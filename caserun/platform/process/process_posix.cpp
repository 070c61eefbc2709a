// POSIX child processes: a start by vfork with three close-on-exec pipes, waiting, pipe I/O.
#include "caserun/platform/process/process.hpp"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <sys/syscall.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <pthread.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

#include "caserun/platform/native/fd_posix.hpp"
#include "caserun/platform/process/native/process_start.hpp"
#include "caserun/platform/process/native/tree_posix.hpp"

extern char** environ;

namespace caserun::platform {

namespace {

using posix::Fd;

int fd_of(std::intptr_t native) { return static_cast<int>(native); }

// The largest pipe an unprivileged process may ask for by default (/proc/sys/fs/pipe-max-size).
constexpr int kOutputPipeSize = 1 << 20;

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

// Whether the child is started by fork rather than vfork: a sanitizer's runtime does not expect
// the child of a vfork to run instrumented code in the parent's memory.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CASERUN_SPAWN_BY_FORK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CASERUN_SPAWN_BY_FORK 1
#endif
#endif
#ifndef CASERUN_SPAWN_BY_FORK
#define CASERUN_SPAWN_BY_FORK 0
#endif

// What the child does between its start and its program, prepared before the start: the child
// only makes system calls, allocates nothing and takes no lock.
struct ChildPlan {
    const char* program;
    char** argv;
    char** envp;
    int in, out, err;  // its standard streams, all above the standard three
    int report;        // where it writes the error that stops it
    pid_t parent;
    const char* working_dir;  // the folder it starts in; null: this process's own
};

[[noreturn]] void child_fails(const ChildPlan& plan) {
    const int error = errno;
    (void)!::write(plan.report, &error, sizeof error);
    ::_exit(127);
}

[[noreturn]] void run_child(const ChildPlan& plan) {
    // A group of its own, led by the child: its whole tree can be ended with one signal, and a
    // child that signals its own group (kill 0) reaches only its tree.
    if (::setpgid(0, 0) != 0) child_fails(plan);
#ifdef __linux__
    // Killed should this process's starting thread end before it (all of this process killed,
    // say), as a job ends its processes on Windows. Set before the check: a parent gone already
    // would have been missed.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) child_fails(plan);
    if (::getppid() != plan.parent) ::_exit(127);
#endif
    // dup2 clears close-on-exec on the copy, so exactly these three reach the child; nothing
    // else, not even a descriptor this process inherited without close-on-exec.
    if (::dup2(plan.in, 0) < 0 || ::dup2(plan.out, 1) < 0 || ::dup2(plan.err, 2) < 0) child_fails(plan);
    if (plan.working_dir != nullptr && ::chdir(plan.working_dir) != 0) child_fails(plan);
    bool closed = false;
#ifdef SYS_close_range
    closed = ::syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */) == 0;
#endif
    if (!closed) {
        rlimit limit{};
        const rlim_t most = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? std::min<rlim_t>(limit.rlim_cur, 1 << 16) : 1024;
        for (int fd = 3; static_cast<rlim_t>(fd) < most; ++fd) {
            if (fd != plan.report) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    // Handlers are this process's code: defaults in the child. This process ignores SIGPIPE, and
    // an ignored disposition survives exec: the child gets the default back. Then an empty mask,
    // whatever the starting thread had blocked.
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction action {};
        if (::sigaction(sig, nullptr, &action) != 0) continue;
        if (sig != SIGPIPE && (action.sa_handler == SIG_DFL || action.sa_handler == SIG_IGN)) continue;
        action.sa_handler = SIG_DFL;
        action.sa_flags = 0;
        ::sigaction(sig, &action, nullptr);
    }
    sigset_t empty;
    sigemptyset(&empty);
    ::sigprocmask(SIG_SETMASK, &empty, nullptr);
    ::execve(plan.program, plan.argv, plan.envp);
    child_fails(plan);
}

bool is_executable_file(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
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

ExitStatus status_of(int raw) {
    ExitStatus status;
    if (WIFSIGNALED(raw)) {
        status.signal = WTERMSIG(raw);
    } else {
        status.code = static_cast<std::uint32_t>(WEXITSTATUS(raw));
    }
    return status;
}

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
        const ssize_t n = ::read(fd_of(native_), buffer.data(), buffer.size());
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return IoError::last_os_error();
    }
}

Result<void> PipeEnd::write_all(std::string_view bytes) { return posix::write_all_fd(fd_of(native_), bytes); }

void PipeEnd::close() {
    if (native_ != -1) posix::close_fd(fd_of(std::exchange(native_, -1)));
}

Result<ExitStatus> Child::wait() {
    // waitpid(-1) would reap whichever child ends next, someone else's included.
    if (native_ == -1) return IoError::with_message(ErrorKind::InvalidInput, "child was already waited for");
    int raw = 0;
    while (::waitpid(static_cast<pid_t>(native_), &raw, 0) < 0) {
        if (errno != EINTR) return IoError::last_os_error();
    }
    native::forget_child(static_cast<pid_t>(std::exchange(native_, -1)));
    return status_of(raw);
}

Result<std::optional<ExitStatus>> Child::try_wait() {
    if (native_ == -1) return IoError::with_message(ErrorKind::InvalidInput, "child was already waited for");
    int raw = 0;
    pid_t reaped;
    while ((reaped = ::waitpid(static_cast<pid_t>(native_), &raw, WNOHANG)) < 0) {
        if (errno != EINTR) return IoError::last_os_error();
    }
    if (reaped == 0) return std::optional<ExitStatus>();
    native::forget_child(static_cast<pid_t>(std::exchange(native_, -1)));
    return std::optional<ExitStatus>(status_of(raw));
}

Result<native::StartedProcess> native::start_process(const Command& command, const std::string& program) {
    posix::ignore_sigpipe();

    Pipe in, out, err;
    for (Pipe* pipe : {&in, &out, &err}) {
        auto made = make_pipe();
        if (!made) return made.error();
        *pipe = std::move(made).value();
    }
    // Roomier output pipes let a child that prints a lot write more per wake-up of ours, and
    // the caller read more per call. Best effort: the system may hold the size lower.
    for (Pipe* pipe : {&out, &err}) ::fcntl(pipe->read.get(), F_SETPIPE_SZ, kOutputPipeSize);

    std::vector<std::string> argv_texts;
    argv_texts.reserve(command.args.size() + 1);
    argv_texts.push_back(command.program);
    argv_texts.insert(argv_texts.end(), command.args.begin(), command.args.end());
    std::vector<std::string> env_texts = child_environment(command);
    std::vector<char*> argv = c_strings(argv_texts);
    std::vector<char*> envp = c_strings(env_texts);

    // Errors of the child before its program runs come back through this pipe, closed by the exec.
    auto report = make_pipe();
    if (!report) return report.error();
    ChildPlan plan{program.c_str(), argv.data(), envp.data(), in.read.get(), out.write.get(), err.write.get(),
                   report.value().write.get(), ::getpid(),
                   command.working_dir.empty() ? nullptr : command.working_dir.c_str()};

    // Every signal blocked across the start: no handler of this process may run in the child,
    // which shares its memory until the exec.
    sigset_t all, previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const std::uint64_t began = native::begin_start();
#if CASERUN_SPAWN_BY_FORK
    const pid_t pid = ::fork();
#else
    const pid_t pid = ::vfork();
#endif
    if (pid == 0) run_child(plan);
    const int start_error = pid < 0 ? errno : 0;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    report.value().write = Fd();
    int child_error = 0;
    if (pid > 0) {
        ssize_t got;
        while ((got = ::read(report.value().read.get(), &child_error, sizeof child_error)) < 0 && errno == EINTR) {
        }
        if (got != sizeof child_error) child_error = 0;
        // Waited for before the start ends: no one else may take it for a process of a tree.
        if (child_error != 0) {
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    const std::intptr_t tree = native::end_start(pid > 0 && child_error == 0 ? pid : -1, began);
    if (start_error != 0) return IoError::from_os(start_error);
    if (child_error != 0) return IoError::from_os(child_error);

    // The child's ends close here, with the Pipe holders: the child has its own copies.
    return StartedProcess{pid, tree, PipeEnd(in.write.release()), PipeEnd(out.read.release()), PipeEnd(err.read.release())};
}

}  // namespace caserun::platform
