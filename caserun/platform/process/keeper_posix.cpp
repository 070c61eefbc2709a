// A tool run's keeper: the process that starts the tool, adopts whatever of the tool's tree loses
// its parent (a child subreaper, Linux), reports the tool's exit, and ends that tree when asked.
// It shares a threaded program's state (native/keeper_posix.hpp): it only makes system calls and
// uses the pure string functions, and writes nothing but its stack, the note of its pages and the
// pages it maps.
#include "caserun/platform/process/native/keeper_posix.hpp"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cstdint>
#include <cstring>

#include "caserun/platform/native/signals_posix.hpp"

namespace caserun::platform::native {

namespace {

#ifdef __linux__
// Children whose exit signal is not SIGCHLD are waited for too.
constexpr int kAllChildren = __WALL;
#else
constexpr int kAllChildren = 0;
#endif

constexpr long kFirstPauseNs = 100'000;
constexpr long kLongestPauseNs = 5'000'000;

// What an end has done to a process, by pid.
constexpr unsigned char kLookedAt = 1;
constexpr unsigned char kCounted = 2;
constexpr unsigned char kSentTerm = 4;
constexpr unsigned char kSentKill = 8;

struct Keeper {
    int socket;
    pid_t self;
    pid_t parent;
    pid_t tool = -1;
    bool tool_reaped = false;
    bool tool_sent_term = false;
    bool tool_sent_kill = false;
    bool told_empty = false;  // with the tool's exit (ExitedLast)
    bool vfork_waits = false; // a vfork returns only once its child has exec'd or exited
    bool full_scan;
    sigset_t wake_mask;  // while it waits: every signal blocked but the two that wake it
    char children_path[64];
    KeeperPages* pages;
    // In its pages once mapped: what is read from /proc (a process's files in the lower half, the
    // listings that name the processes in the upper half), then what the current end has done to
    // each process, by pid (one beyond the limit is still signalled, but not counted).
    char* buffer;
    char* listing;
    unsigned char* marks;
};

constexpr std::size_t kHalf = kScratchSize / 2;

void wake_up(int) {}

std::int64_t now_ns() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void say(const Keeper& keeper, KeeperSays what, std::int32_t value, std::uint64_t count = 0) {
    const KeeperMessage message{what, value, count};
    while (::send(keeper.socket, &message, sizeof message, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

// "prefix" + decimal + "suffix" into `out` (of 64 bytes).
void path_of(char* out, const char* prefix, unsigned long number, const char* suffix) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    const std::size_t prefix_size = std::strlen(prefix);
    std::memcpy(out, prefix, prefix_size);
    char* at = out + prefix_size;
    while (n > 0) *at++ = digits[--n];
    std::strcpy(at, suffix);
}

// As much of the file as fits the buffer, NUL-terminated; its length, or -1 when it cannot be read.
long read_file(const Keeper& keeper, const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    std::size_t got = 0;
    while (got + 1 < kHalf) {
        const ssize_t n = ::read(fd, keeper.buffer + got, kHalf - 1 - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(fd);
    keeper.buffer[got] = '\0';
    return static_cast<long>(got);
}

// The number after "\n<field>:" in a /proc status text, in the given base; 0 when absent.
unsigned long long field_of(const char* text, const char* field, int base) {
    char key[16] = "\n";
    std::strcat(key, field);
    const char* at = std::strstr(text, key);
    if (!at) return 0;
    at += std::strlen(key);
    while (*at == ':' || *at == '\t' || *at == ' ') ++at;
    unsigned long long value = 0;
    for (;; ++at) {
        const char c = *at;
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else break;
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    }
    return value;
}

// The kernel's flag of a process that has begun to exit.
constexpr unsigned long kExiting = 0x4;

// Whether the process is already on its way out: ended, exiting, or with a signal pending that
// ends it (not blocked, ignored or caught, and ending a process by default). Such a process was
// not left running; it only has not finished ending yet. A process whose main thread alone has
// ended shows as a zombie and as exiting, but runs on in its other threads.
bool ending_by_itself(const Keeper& keeper, pid_t pid) {
#ifdef __linux__
    char path[64];
    path_of(path, "/proc/", static_cast<unsigned long>(pid), "/stat");
    if (read_file(keeper, path) < 0) return true;
    const char* name_end = std::strrchr(keeper.buffer, ')');
    if (!name_end || name_end[1] == '\0' || name_end[2] == '\0') return true;
    const char state = name_end[2];
    // Field 9, the flags: six fields after the state.
    const char* at = name_end + 3;
    for (int field = 4; field < 9 && at; ++field) {
        at = std::strchr(at + 1, ' ');
    }
    unsigned long flags = 0;
    if (at) {
        for (++at; *at >= '0' && *at <= '9'; ++at) flags = flags * 10 + static_cast<unsigned long>(*at - '0');
    }

    path_of(path, "/proc/", static_cast<unsigned long>(pid), "/status");
    if (read_file(keeper, path) < 0) return true;
    const char* status = keeper.buffer;
    const bool alone = field_of(status, "Threads", 10) <= 1;
    if (alone && (state == 'Z' || state == 'X' || (flags & kExiting))) return true;
    const auto bit = [](int sig) { return std::uint64_t{1} << (sig - 1); };
    const std::uint64_t harmless = bit(SIGCHLD) | bit(SIGCONT) | bit(SIGSTOP) | bit(SIGTSTP) | bit(SIGTTIN) |
                                   bit(SIGTTOU) | bit(SIGURG) | bit(SIGWINCH);
    const std::uint64_t pending = field_of(status, "SigPnd", 16) | field_of(status, "ShdPnd", 16);
    if (pending & bit(SIGKILL)) return true;
    return (pending & ~field_of(status, "SigBlk", 16) & ~field_of(status, "SigIgn", 16) &
            ~field_of(status, "SigCgt", 16) & ~harmless) != 0;
#else
    (void)keeper;
    (void)pid;
    return false;
#endif
}

// Calls each(pid) for every child of the keeper, running or ended, the tool included. Without the
// children list (a kernel built without it, or a forced full scan) every process is read.
template <class Each>
void for_each_child(const Keeper& keeper, Each&& each) {
    if (!keeper.buffer) return;
#ifdef __linux__
    if (!keeper.full_scan) {
        const int fd = ::open(keeper.children_path, O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            // Read in pieces: a number may be cut between two of them.
            unsigned long pid = 0;
            bool in_number = false;
            while (true) {
                const ssize_t n = ::read(fd, keeper.listing, kHalf);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                for (ssize_t i = 0; i < n; ++i) {
                    const char c = keeper.listing[i];
                    if (c >= '0' && c <= '9') {
                        pid = pid * 10 + static_cast<unsigned long>(c - '0');
                        in_number = true;
                    } else if (in_number) {
                        each(static_cast<pid_t>(pid));
                        pid = 0;
                        in_number = false;
                    }
                }
            }
            if (in_number) each(static_cast<pid_t>(pid));
            ::close(fd);
            return;
        }
    }
    const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc < 0) return;
    char* entries = keeper.listing;
    while (true) {
        const long n = ::syscall(SYS_getdents64, proc, entries, kHalf);
        if (n <= 0) break;
        for (long offset = 0; offset < n;) {
            const char* record = entries + offset;
            unsigned short length;
            std::memcpy(&length, record + 16, sizeof length);
            const char* name = record + 19;
            offset += length;
            unsigned long pid = 0;
            const char* c = name;
            for (; *c >= '0' && *c <= '9'; ++c) pid = pid * 10 + static_cast<unsigned long>(*c - '0');
            if (c == name || *c != '\0') continue;
            char path[64];
            path_of(path, "/proc/", pid, "/stat");
            const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            char stat[512];
            const ssize_t got = ::read(fd, stat, sizeof stat - 1);
            ::close(fd);
            if (got <= 0) continue;
            stat[got] = '\0';
            const char* name_end = std::strrchr(stat, ')');
            if (!name_end || std::strlen(name_end) < 5) continue;
            unsigned long parent = 0;
            for (const char* p = name_end + 4; *p >= '0' && *p <= '9'; ++p) parent = parent * 10 + static_cast<unsigned long>(*p - '0');
            if (parent == static_cast<unsigned long>(keeper.self)) each(static_cast<pid_t>(pid));
        }
    }
    ::close(proc);
#else
    // Without a subreaper nothing but the tool is the keeper's child.
    (void)keeper;
    (void)each;
#endif
}

// Reaps every child that has ended; the tool's status goes to the process, said at once during an
// end, and otherwise once the children are looked through, in one message with the tree's
// emptiness when nothing is left (the common case). Whether any child, running or ended, is left.
bool reap(Keeper& keeper, bool ending = false) {
    bool exited = false;
    int status = 0;
    bool left = true;
    while (true) {
        int raw = 0;
        const pid_t pid = ::waitpid(-1, &raw, WNOHANG | kAllChildren);
        if (pid > 0) {
            if (pid == keeper.tool) {
                keeper.tool_reaped = true;
                if (ending) {
                    say(keeper, KeeperSays::Exited, raw);
                } else {
                    exited = true;
                    status = raw;
                }
            }
            continue;
        }
        if (pid < 0 && errno == EINTR) continue;
        left = pid == 0;
        break;
    }
    if (exited) {
        keeper.told_empty = !left;
        say(keeper, left ? KeeperSays::Exited : KeeperSays::ExitedLast, status);
    }
    return left;
}

// The tool and its process group, while the tool is not reaped: until then its pid, and so its
// group's id, can name no one else's.
void signal_tool(Keeper& keeper, int sig) {
    bool& sent = sig == SIGKILL ? keeper.tool_sent_kill : keeper.tool_sent_term;
    if (keeper.tool_reaped || sent) return;
    sent = true;
    ::kill(-keeper.tool, sig);
    ::kill(keeper.tool, sig);
    if (sig == SIGTERM) {
        // A stopped process acts on SIGTERM only once it runs again.
        ::kill(-keeper.tool, SIGCONT);
        ::kill(keeper.tool, SIGCONT);
    }
}

// Sleeps a little, or until a child ends or the parent goes.
void pause_for(const Keeper& keeper, long ns) {
    const timespec pause{0, ns};
    ::ppoll(nullptr, 0, &pause, &keeper.wake_mask);
}

constexpr std::size_t kPagesSize = kScratchSize + static_cast<std::size_t>(kPidLimit);

// Maps the keeper's pages, once; whether it has them. Only the pages an end touches are backed.
bool map_pages(Keeper& keeper) {
    if (keeper.buffer) return true;
    void* mapped = ::mmap(nullptr, kPagesSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED) return false;
    *keeper.pages = KeeperPages{mapped, kPagesSize};
    keeper.buffer = static_cast<char*>(mapped);
    keeper.listing = keeper.buffer + kHalf;
    keeper.marks = reinterpret_cast<unsigned char*>(keeper.buffer + kScratchSize);
    return true;
}

// Unmaps its pages (the note cleared first: unmapped twice, they could be someone else's by then)
// and exits.
[[noreturn]] void leave(Keeper& keeper) {
    if (keeper.buffer) {
        *keeper.pages = KeeperPages{};
        ::munmap(keeper.buffer, kPagesSize);
    }
    ::_exit(0);
}

// Ends the tree: each process is asked to end (SIGTERM), then killed (SIGKILL) after the grace,
// until the keeper has no child left or its budget is spent. Only its own children are signalled,
// which no one else may reap, so no pid names anyone else's; and the tool's group while the tool
// is not reaped. Counts those that were running (not ending by themselves, not the tool), and
// names those that could not be ended. Reports it all when `report` holds.
void end_tree(Keeper& keeper, bool report) {
    // Without its pages (no memory) it still ends the tool's group, and counts nothing.
    unsigned char none[1] = {0};
    const bool mapped = map_pages(keeper);
    unsigned char* const marks = mapped ? keeper.marks : none;
    const std::int64_t start = now_ns();
    const std::int64_t grace_end = start + std::chrono::nanoseconds(kTermGrace).count();
    const std::int64_t give_up = start + std::chrono::nanoseconds(kEndBudget).count();
    int sig = SIGTERM;
    std::uint64_t ended = 0;
    long pause = kFirstPauseNs;
    while (reap(keeper, true)) {
        // First looked at, then signalled: a process the group's signal reached first would be
        // ending by itself when looked at.
        for_each_child(keeper, [&](pid_t pid) {
            if (pid == keeper.tool) return;
            unsigned char untracked = 0;
            unsigned char& mark = mapped && pid > 0 && pid < kPidLimit ? marks[pid] : untracked;
            if (!(mark & kLookedAt)) {
                mark |= kLookedAt;
                if (!ending_by_itself(keeper, pid)) {
                    mark |= kCounted;
                    ++ended;
                }
            }
            const unsigned char sent = sig == SIGKILL ? kSentKill : kSentTerm;
            if (!(mark & sent)) {
                mark |= sent;
                ::kill(pid, sig);
                if (sig == SIGTERM) ::kill(pid, SIGCONT);
            }
        });
        signal_tool(keeper, sig);

        const std::int64_t now = now_ns();
        if (now >= give_up) {
            (void)reap(keeper, true);
            for_each_child(keeper, [&](pid_t pid) {
                if (pid == keeper.tool) return;
                if (mapped && pid > 0 && pid < kPidLimit && (marks[pid] & kCounted)) --ended;
                if (report) say(keeper, KeeperSays::StillRunning, static_cast<std::int32_t>(pid));
            });
            break;
        }
        if (sig == SIGTERM && now >= grace_end) {
            sig = SIGKILL;
            continue;  // the pass above sends it at once
        }
        pause_for(keeper, pause);
        pause = pause * 2 < kLongestPauseNs ? pause * 2 : kLongestPauseNs;
    }
    if (report) say(keeper, KeeperSays::Ended, 0, ended);
    // Zero again for a later end.
    if (mapped) {
#ifdef __linux__
        ::madvise(marks, static_cast<std::size_t>(kPidLimit), MADV_DONTNEED);
#else
        std::memset(marks, 0, static_cast<std::size_t>(kPidLimit));
#endif
    }
}

// The keeper keeps its socket alone: every other descriptor it got from its parent is closed
// (another run's pipe end held here would keep that run's output open), and its standard streams
// are the null device.
void keep_only(int socket) {
    rlimit limit{};
    const long most = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < (1u << 20)
                          ? static_cast<long>(limit.rlim_cur)
                          : 1L << 20;
    auto close_between = [&](int first, long last) {
        if (first > last) return;
#ifdef SYS_close_range
        if (::syscall(SYS_close_range, static_cast<unsigned>(first), static_cast<unsigned>(last), 0u) == 0) return;
#endif
        for (long fd = first; fd <= last && fd < most; ++fd) ::close(static_cast<int>(fd));
    };
    close_between(3, socket - 1);
    close_between(socket + 1, static_cast<long>(~0u >> 1));
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0) return;
    for (int fd = 0; fd <= 2; ++fd) {
        if (fd != null) ::dup2(null, fd);
    }
    if (null > 2) ::close(null);
}

[[noreturn]] void tool_fails(int report) {
    const std::int32_t error = errno;
    (void)!::write(report, &error, sizeof error);
    ::_exit(127);
}

// The descriptors a start carries: the report pipe's writing end, then the tool's three streams.
constexpr int kStartDescriptors = 4;

struct Taken {
    int what = -1;  // the message's first byte; -1 when there was none to take
    const ToolPlan* plan = nullptr;
    int fds[kStartDescriptors] = {-1, -1, -1, -1};
    int count = 0;  // how many descriptors it carried
};

// Takes the next message on the socket, with the descriptors it carries; `n` says what recvmsg
// returned (0: hung up, below 0: nothing waiting, or an error).
Taken take_message(int socket, int flags, ssize_t& n) {
    StartRequest request{};
    request.what = 0;
    iovec data{&request, sizeof request};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kStartDescriptors)];
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
#ifdef MSG_CMSG_CLOEXEC
    flags |= MSG_CMSG_CLOEXEC;
#endif
    while ((n = ::recvmsg(socket, &message, flags)) < 0 && errno == EINTR) {
    }
    Taken taken;
    if (n <= 0) return taken;
    for (cmsghdr* part = CMSG_FIRSTHDR(&message); part; part = CMSG_NXTHDR(&message, part)) {
        if (part->cmsg_level != SOL_SOCKET || part->cmsg_type != SCM_RIGHTS) continue;
        const std::size_t count = (part->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(part) + i * sizeof(int), sizeof fd);
            if (taken.count < kStartDescriptors) {
                taken.fds[taken.count++] = fd;
            } else {
                ::close(fd);
            }
        }
    }
    taken.what = static_cast<unsigned char>(request.what);
    if (n == static_cast<ssize_t>(sizeof request) && request.what == kStartRequest) taken.plan = request.plan;
    return taken;
}

void close_taken(const Taken& taken) {
    for (int i = 0; i < taken.count; ++i) ::close(taken.fds[i]);
}

// The tool's process, from its start to its program. First it takes the start request this
// process sent (kStartRequest) and says its pid on the report pipe; an error before its program
// runs follows it there, and the exec closes it.
[[noreturn]] void run_tool(int socket, pid_t keeper, volatile bool* shared) {
    // Seen by the keeper only when this process runs in its memory, as the child of a vfork
    // that returns once it has exec'd or exited.
    *shared = true;
    ssize_t n = 0;
    Taken taken = take_message(socket, 0, n);
    if (taken.plan == nullptr || taken.count != kStartDescriptors) ::_exit(127);
    // All above the standard three, which the dup2s below replace: none of them may be one of
    // those, nor be overwritten by the dup2 of another.
    for (int& fd : taken.fds) {
#ifndef MSG_CMSG_CLOEXEC
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
#endif
        if (fd > 2) continue;
        const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        ::close(fd);
        if (moved < 0) ::_exit(127);
        fd = moved;
    }
    const ToolPlan& plan = *taken.plan;
    const int report = taken.fds[0];
    const std::int32_t self = ::getpid();
    if (::write(report, &self, sizeof self) != sizeof self) ::_exit(127);
    // A group of its own, led by the tool: its whole tree can be ended with one signal, and a tool
    // that signals its own group (kill 0) reaches only its tree.
    if (::setpgid(0, 0) != 0) tool_fails(report);
#ifdef __linux__
    // Killed should its keeper die first. Set before the check: a keeper gone already would have
    // been missed.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) tool_fails(report);
    if (::getppid() != keeper) ::_exit(127);
#else
    (void)keeper;
#endif
    // dup2 clears close-on-exec on the copy, so exactly these three reach the tool; nothing
    // else, not even a descriptor the process inherited without close-on-exec.
    if (::dup2(taken.fds[1], 0) < 0 || ::dup2(taken.fds[2], 1) < 0 || ::dup2(taken.fds[3], 2) < 0) tool_fails(report);
    if (plan.working_dir != nullptr && ::chdir(plan.working_dir) != 0) tool_fails(report);
    bool closed = false;
#ifdef SYS_close_range
    closed = ::syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */) == 0;
#endif
    if (!closed) {
        rlimit limit{};
        const rlim_t most = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? (limit.rlim_cur < (1u << 16) ? limit.rlim_cur : (1u << 16)) : 1024;
        for (int fd = 3; static_cast<rlim_t>(fd) < most; ++fd) {
            if (fd != report) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    // The keeper gave back the process's dispositions when it began (run_keeper): only its own
    // two handlers are left to undo here, then an empty mask.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(SIGCHLD, &fallback, nullptr);
    ::sigaction(SIGTERM, &fallback, nullptr);
    sigset_t empty;
    sigemptyset(&empty);
    ::sigprocmask(SIG_SETMASK, &empty, nullptr);
    ::execve(plan.program, plan.argv, plan.envp);
    tool_fails(report);
}

// The tool could not even be started: said, and the descriptors of the start request it never
// took are closed (the report pipe's end among them, which the process waits for).
void start_failed(const Keeper& keeper, int error) {
    say(keeper, KeeperSays::StartFailed, error);
    ssize_t n = 0;
    close_taken(take_message(keeper.socket, MSG_DONTWAIT, n));
}

// Starts the tool of the start request waiting on the socket; its pid, or -1 when it could not be
// started. Whether its program runs, the tool's process tells the process itself (run_tool).
pid_t start_tool(Keeper& keeper) {
    // The keeper reads its socket only once the tool's process has taken its start request
    // there: once this pipe, closed by the exec or the end of the tool's process, has ended. A
    // vfork returns only then anyway, but a fork (and a vfork that a tool such as valgrind turns
    // into a fork) goes on at once. Once a vfork has been seen to share the keeper's memory, the
    // later ones are known to, and need no pipe.
    int ran[2] = {-1, -1};
    if (!keeper.vfork_waits && ::pipe2(ran, O_CLOEXEC) != 0) {
        start_failed(keeper, errno);
        return -1;
    }
    volatile bool shared = false;
#if CASERUN_SPAWN_BY_FORK
    const pid_t pid = ::fork();
#else
    const pid_t pid = ::vfork();
#endif
    if (pid == 0) run_tool(keeper.socket, keeper.self, &shared);
    const int error = errno;
    if (ran[0] >= 0) {
        ::close(ran[1]);
        char ignored;
        while (pid > 0 && ::read(ran[0], &ignored, 1) < 0 && errno == EINTR) {
        }
        ::close(ran[0]);
    }
    if (pid > 0 && shared) keeper.vfork_waits = true;
    if (pid < 0) {
        start_failed(keeper, error);
        return -1;
    }
    return pid;
}

bool parent_gone(const Keeper& keeper) { return ::getppid() != keeper.parent; }

// Between runs: waits for the next start request, and starts its tool. False when the keeper is
// to exit instead: let go (the socket hung up), or this process gone.
bool next_run(Keeper& keeper) {
    while (true) {
        if (parent_gone(keeper)) return false;
        pollfd request{keeper.socket, POLLIN, 0};
        if (::ppoll(&request, 1, nullptr, &keeper.wake_mask) <= 0) continue;
        StartRequest peeked{};
        peeked.what = 0;
        ssize_t n;
        while ((n = ::recv(keeper.socket, &peeked, sizeof peeked, MSG_PEEK | MSG_DONTWAIT)) < 0 && errno == EINTR) {
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n <= 0) return false;
        if (peeked.what != kStartRequest) {
            // Asked to end a tree that is no more: nothing to do.
            close_taken(take_message(keeper.socket, MSG_DONTWAIT, n));
            continue;
        }
        keeper.full_scan = peeked.full_scan;
        keeper.tool = start_tool(keeper);
        if (keeper.tool < 0) continue;
        keeper.tool_reaped = false;
        keeper.tool_sent_term = false;
        keeper.tool_sent_kill = false;
        keeper.told_empty = false;
        return true;
    }
}

}  // namespace

[[noreturn]] void run_keeper(const KeeperPlan& plan) {
    // Every signal stays blocked, as its starter blocked them across the start, but while the
    // keeper waits: then a child's end (SIGCHLD) and its parent-death signal (SIGTERM) wake it. Their
    // handlers do nothing; what woke it is looked up. Every other handler is the process's code,
    // and goes back to the default first, as the tools are to have them (once for all of them).
    posix::restore_child_dispositions();
    struct sigaction wake {};
    wake.sa_handler = wake_up;
    sigfillset(&wake.sa_mask);
    wake.sa_flags = SA_NOCLDSTOP;
    ::sigaction(SIGCHLD, &wake, nullptr);
    ::sigaction(SIGTERM, &wake, nullptr);

    Keeper keeper{};
    keeper.socket = plan.socket;
    keeper.self = ::getpid();
    keeper.parent = plan.parent;
    keeper.full_scan = plan.full_scan;
    keeper.pages = plan.pages;
    sigfillset(&keeper.wake_mask);
    sigdelset(&keeper.wake_mask, SIGCHLD);
    sigdelset(&keeper.wake_mask, SIGTERM);
    path_of(keeper.children_path, "/proc/self/task/", static_cast<unsigned long>(keeper.self), "/children");

#ifdef __linux__
    // Its parent's death (the death of the thread that started it, in fact: a thread's end alone
    // is told apart by the parent still being there) ends the tree; then the adoption of every
    // orphan of the tree.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
    keep_only(plan.socket);

    while (next_run(keeper)) {
        while (true) {
            const bool left = reap(keeper);
            if (keeper.tool_reaped && !left) {
                if (!keeper.told_empty) say(keeper, KeeperSays::Empty, 0);
                break;
            }
            if (parent_gone(keeper)) {
                end_tree(keeper, false);
                leave(keeper);
            }
            pollfd request{keeper.socket, POLLIN, 0};
            if (::ppoll(&request, 1, nullptr, &keeper.wake_mask) <= 0) continue;
            ssize_t n = 0;
            const Taken taken = take_message(keeper.socket, MSG_DONTWAIT, n);
            const int error = errno;
            // Descriptors no one takes (a start request while a run is served is no request of
            // this process's): closed.
            close_taken(taken);
            if (n < 0 && (error == EAGAIN || error == EWOULDBLOCK || error == EINTR)) continue;
            if (n > 0 && taken.what == kEndRequest) {
                end_tree(keeper, true);
                continue;
            }
            if (n > 0) continue;
            // Hung up (or unreadable): the process let go of the tree, which ends it.
            end_tree(keeper, false);
            leave(keeper);
        }
    }
    leave(keeper);
}

}  // namespace caserun::platform::native
