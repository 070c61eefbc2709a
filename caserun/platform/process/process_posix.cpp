// POSIX child processes: posix_spawn with three close-on-exec pipes, waiting, pipe I/O.
#include "caserun/platform/process/process.hpp"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <sys/syscall.h>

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

#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
#define PLATFORM_HAS_ADDCLOSEFROM 1
#else
// Without a close-from action in the spawn, every descriptor above the standard three is made
// close-on-exec in this process before each start: descriptors it inherited from its own parent
// included, which it never meant to pass on anyway.
void close_on_exec_above_standard() {
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */) == 0) return;
#endif
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds) return;
    const int own = ::dirfd(fds);
    while (const dirent* entry = ::readdir(fds)) {
        const int fd = std::atoi(entry->d_name);
        if (fd > 2 && fd != own) ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
    }
    ::closedir(fds);
}
#endif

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

    posix_spawn_file_actions_t actions;
    if (int rc = posix_spawn_file_actions_init(&actions); rc != 0) return IoError::from_os(rc);
    posix_spawnattr_t attr;
    if (int rc = posix_spawnattr_init(&attr); rc != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return IoError::from_os(rc);
    }

    int rc = 0;
    // dup2 clears close-on-exec on the copy, so exactly these three reach the child.
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, in.read.get(), 0);
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, out.write.get(), 1);
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, err.write.get(), 2);
    // Nothing else: not even a descriptor this process inherited without close-on-exec.
#ifdef PLATFORM_HAS_ADDCLOSEFROM
    if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#else
    close_on_exec_above_standard();
#endif
    // This process ignores SIGPIPE and an ignored disposition survives exec: give the child the
    // default back, and an empty signal mask whatever the spawning thread had blocked.
    sigset_t defaults, empty;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&empty);
    if (rc == 0) rc = posix_spawnattr_setsigdefault(&attr, &defaults);
    if (rc == 0) rc = posix_spawnattr_setsigmask(&attr, &empty);
    // A group of its own, led by the child: its whole tree can be ended with one signal, and a
    // child that signals its own group (kill 0) reaches only its tree, never this process.
    if (rc == 0) rc = posix_spawnattr_setpgroup(&attr, 0);
    if (rc == 0) rc = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    pid_t pid = -1;
    const std::uint64_t began = native::begin_start();
    if (rc == 0) rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    const std::intptr_t tree = native::end_start(rc == 0 ? pid : -1, began);
    if (rc != 0) return IoError::from_os(rc);

    // The child's ends close here, with the Pipe holders: the child has its own copies.
    return StartedProcess{pid, tree, PipeEnd(in.write.release()), PipeEnd(out.read.release()), PipeEnd(err.read.release())};
}

}  // namespace caserun::platform
