// The process's side of each tree's keeper: starting it, hearing the tool's start and what the
// keeper says (the tool's exit, what an end ended), asking it to end the tree, and letting it go.
#include "caserun/platform/process/native/tree_posix.hpp"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "caserun/platform/native/fd_posix.hpp"
#include "caserun/platform/process/native/process_start.hpp"
#include "caserun/platform/system/environment.hpp"

namespace caserun::platform {

namespace {

using Clock = std::chrono::steady_clock;
using native::KeeperMessage;
using native::KeeperPlan;
using native::KeeperSays;
using posix::Fd;

// Keepers started by vfork share this process's memory, and so can read each run's plan where it is:
// only they serve one run after another (a forked keeper has a copy of the plan it was forked with).
#if defined(__linux__) && !CASERUN_SPAWN_BY_FORK
#define CASERUN_KEEPER_BY_VFORK 1
#else
#define CASERUN_KEEPER_BY_VFORK 0
#endif

// How many keepers may wait between runs: one for each run at once, up to this.
constexpr std::size_t kMostIdleKeepers = 64;

// How much longer than its own budget a keeper may take to report an end.
constexpr std::chrono::seconds kReplyMargin{1};

struct Tree {
    std::mutex mutex;  // held while the socket is read or let go
    pid_t keeper = -1; // when this process reaps it (started by fork)
    int socket = -1;   // this process's end; -1 once let go
    std::optional<int> raw_status;  // the tool's, once told
    bool hung_up = false;           // the keeper has exited
    bool empty = false;             // nothing of the tree is left, and the keeper exits
    std::vector<std::uint64_t> still_running;  // of the end being told
    std::optional<TreeEnd> ended;              // the end told last, until end_tree takes it
};

// Never destroyed: trees may be ended while the process is already ending.
struct Trees {
    std::mutex mutex;
    std::map<std::intptr_t, std::shared_ptr<Tree>> live;
    std::intptr_t next = 1;
    std::vector<pid_t> let_go;  // keepers let go of before they had exited, to be reaped later
    // The sockets of keepers between runs, each waiting for its next start; those of the process
    // `owner` (a child of a fork holds copies of its parent's, which it must not use).
    std::vector<int> idle;
    pid_t owner = -1;
};

Trees& trees() {
    static auto* made = new Trees;
    return *made;
}

std::shared_ptr<Tree> find(std::intptr_t id) {
    Trees& all = trees();
    std::lock_guard lock(all.mutex);
    const auto found = all.live.find(id);
    return found == all.live.end() ? nullptr : found->second;
}

std::atomic<int> full_scan{-1};  // -1: not yet read from the environment

bool full_scan_forced() {
    int forced = full_scan.load();
    if (forced < 0) {
        const auto value = get_env("CASERUN_FULL_PROCESS_SCAN");
        forced = value && !value->empty() ? 1 : 0;
        int expected = -1;
        if (!full_scan.compare_exchange_strong(expected, forced)) forced = expected;
    }
    return forced == 1;
}

ExitStatus status_of(int raw) {
    ExitStatus status;
    if (WIFSIGNALED(raw)) {
        status.signal = WTERMSIG(raw);
    } else {
        status.code = static_cast<std::uint32_t>(WEXITSTATUS(raw));
    }
    return status;
}

// Waits for the keeper, which has exited or is about to. A keeper someone else reaped is gone
// just as well.
void reap_now(pid_t keeper) {
    while (::waitpid(keeper, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// The idle keepers of this process, the lock held: those of the parent of a fork are forgotten
// (closed here, which leaves them to it).
std::vector<int>& own_idle(Trees& all) {
    if (all.owner != ::getpid()) {
        for (const int socket : all.idle) posix::close_fd(socket);
        all.idle.clear();
        all.owner = ::getpid();
    }
    return all.idle;
}

// The socket of a keeper waiting for its next run, or -1 when there is none. One that said
// anything since (it can only have hung up: killed, or reaped by other code) is closed.
int take_idle() {
    Trees& all = trees();
    std::lock_guard lock(all.mutex);
    std::vector<int>& idle = own_idle(all);
    while (!idle.empty()) {
        const int socket = idle.back();
        idle.pop_back();
        pollfd fd{socket, POLLIN, 0};
        if (::poll(&fd, 1, 0) == 0) return socket;
        posix::close_fd(socket);
    }
    return -1;
}

// Keeps the keeper for a later run when it waits for one; false when it must be let go.
bool keep_idle(int socket) {
    Trees& all = trees();
    std::lock_guard lock(all.mutex);
    std::vector<int>& idle = own_idle(all);
    if (idle.size() >= kMostIdleKeepers) return false;
    idle.push_back(socket);
    return true;
}

// Reaps the keepers let go of earlier that have exited since.
void reap_let_go() {
    Trees& all = trees();
    std::lock_guard lock(all.mutex);
    std::erase_if(all.let_go, [](pid_t keeper) { return ::waitpid(keeper, nullptr, WNOHANG) != 0; });
}

// Takes whatever the keeper has said so far, without waiting. The tree's lock is held. Once it
// said the tree is empty, it says nothing more (a keeper that hangs up later is found out when
// its socket is taken for the next run).
void hear(Tree& tree) {
    while (!tree.empty) {
        KeeperMessage message{};
        const ssize_t n = ::recv(tree.socket, &message, sizeof message, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n != sizeof message) {
            tree.hung_up = true;
            return;
        }
        if (message.what == KeeperSays::Exited || message.what == KeeperSays::ExitedLast) tree.raw_status = message.value;
        if (message.what == KeeperSays::Empty || message.what == KeeperSays::ExitedLast) tree.empty = true;
        if (message.what == KeeperSays::StillRunning) tree.still_running.push_back(static_cast<std::uint64_t>(message.value));
        if (message.what == KeeperSays::Ended) {
            tree.ended = TreeEnd{static_cast<std::size_t>(message.count), std::move(tree.still_running)};
            tree.still_running.clear();
        }
    }
}

// Waits until the socket has something to read, or `until` (none: no limit). False on an error.
bool wait_readable(int socket, std::optional<Clock::time_point> until) {
    int timeout = -1;
    if (until) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - Clock::now()).count();
        timeout = static_cast<int>(std::clamp<std::int64_t>(left, 0, INT_MAX));
    }
    pollfd fd{socket, POLLIN, 0};
    const int ready = ::poll(&fd, 1, timeout);
    return ready >= 0 || errno == EINTR;
}

// The socket's ends above the standard descriptors, so that the keeper's own standard streams can
// be replaced without closing it.
Result<Fd> above_standard(int fd) {
    Fd held(fd);
    if (fd > 2) return held;
    Fd moved(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
    if (!moved.valid()) return IoError::last_os_error();
    return moved;
}

// Asks the keeper for a run (kStartRequest): the plan, the writing end of the start's report pipe
// and the tool's three streams.
Result<void> send_start(int socket, const native::ToolPlan& plan, int writing) {
    const native::StartRequest request{native::kStartRequest, &plan, full_scan_forced()};
    iovec data{const_cast<native::StartRequest*>(&request), sizeof request};
    const int fds[4] = {writing, plan.in, plan.out, plan.err};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof fds)] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* part = CMSG_FIRSTHDR(&message);
    part->cmsg_level = SOL_SOCKET;
    part->cmsg_type = SCM_RIGHTS;
    part->cmsg_len = CMSG_LEN(sizeof fds);
    std::memcpy(CMSG_DATA(part), fds, sizeof fds);
    ssize_t n;
    while ((n = ::sendmsg(socket, &message, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    if (n != static_cast<ssize_t>(sizeof request)) return IoError::last_os_error();
    return {};
}

// Reads the start's report to its end: the pid, then the errno of a program that did not start.
// How many bytes came, at most the two numbers'.
std::size_t read_report(int fd, std::int32_t (&said)[2]) {
    bool ended = false;
#ifdef __linux__
    // Woken once, by the report's end (the exec, or the end of the tool's process), rather than
    // by the pid before it too: the end is all that is waited for (POLLHUP), which a write does not
    // wake. Then all of it is there to read at once.
    pollfd end{fd, 0, 0};
    int ready;
    while ((ready = ::poll(&end, 1, -1)) < 0 && errno == EINTR) {
    }
    ended = ready > 0 && (end.revents & POLLHUP) != 0;
#endif
    std::size_t got = 0;
    char* into = reinterpret_cast<char*>(said);
    while (got < sizeof said) {
        const ssize_t n = ::read(fd, into + got, sizeof said - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            if (ended) break;
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    return got;
}

#if CASERUN_KEEPER_BY_VFORK
// Room for the keeper and its start of the tool, which run on its thread's stack.
constexpr std::size_t kKeeperStack = 128 * 1024;

struct ThreadStart {
    KeeperPlan plan;
    native::KeeperPages pages;  // noted by the keeper
};

// The keeper's own thread: vfork suspends it, and only it (Linux), until the keeper exits, so the
// keeper runs on this stack with this thread's thread-local data, copying nothing of the process.
// Then it reaps the keeper and lets go of everything the keeper used: the pages it noted, should
// it have died before it unmapped them, and its end of the socket (which the process sees hang
// up).
void* keeper_thread(void* arg) {
    ThreadStart* start = static_cast<ThreadStart*>(arg);
    KeeperPlan plan = start->plan;
    plan.pages = &start->pages;
    const pid_t keeper = ::vfork();
    if (keeper == 0) native::run_keeper(plan);
    if (keeper < 0) {
        const KeeperMessage failed{KeeperSays::StartFailed, errno, 0};
        (void)::send(plan.socket, &failed, sizeof failed, MSG_NOSIGNAL);
    } else {
        while (::waitpid(keeper, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    posix::close_fd(plan.socket);
    if (start->pages.address) ::munmap(start->pages.address, start->pages.size);
    delete start;
    return nullptr;
}
#endif

// Starts the keeper with its end of the socket, `theirs`, which it takes over. The keeper's pid
// when this process must reap it (a fork), -1 when its own thread does (a vfork), or the start's
// error.
Result<pid_t> start_keeper(KeeperPlan plan, Fd theirs) {
    plan.socket = theirs.get();
    // Every signal blocked across the start: no handler of the program may run in the keeper (nor
    // on its thread), and the keeper unblocks only the signals it waits for.
    sigset_t every, previous;
    sigfillset(&every);
    ::pthread_sigmask(SIG_SETMASK, &every, &previous);
#if CASERUN_KEEPER_BY_VFORK
    auto* start = new ThreadStart{plan, {}};
    pthread_attr_t attr;
    ::pthread_attr_init(&attr);
    ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    ::pthread_attr_setstacksize(&attr, kKeeperStack);
    pthread_t thread;
    int error = ::pthread_create(&thread, &attr, keeper_thread, start);
    // Too small for the program's thread-local data: the default size then.
    if (error == EINVAL) {
        ::pthread_attr_destroy(&attr);
        ::pthread_attr_init(&attr);
        ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        error = ::pthread_create(&thread, &attr, keeper_thread, start);
    }
    ::pthread_attr_destroy(&attr);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (error != 0) {
        delete start;
        return IoError::from_os(error);
    }
    (void)theirs.release();  // the thread's to close
    return pid_t{-1};
#else
    native::KeeperPages pages;  // the keeper's own copy notes its pages, which end with it
    plan.pages = &pages;
    const pid_t keeper = ::fork();
    if (keeper == 0) native::run_keeper(plan);
    const int error = keeper < 0 ? errno : 0;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (error != 0) return IoError::from_os(error);
    return keeper;
#endif
}

}  // namespace

void native::force_full_process_scan(bool on) { full_scan.store(on ? 1 : 0); }

void native::release_idle_keepers() {
    std::vector<int> idle;
    {
        Trees& all = trees();
        std::lock_guard lock(all.mutex);
        idle = std::exchange(own_idle(all), {});
    }
    const auto give_up = Clock::now() + kEndBudget + kReplyMargin;
    for (const int socket : idle) {
        // Its hangup, once the keeper has exited and its thread has reaped it and let go of the
        // other end.
        ::shutdown(socket, SHUT_WR);
        while (Clock::now() < give_up) {
            KeeperMessage ignored{};
            if (::recv(socket, &ignored, sizeof ignored, MSG_DONTWAIT) == 0) break;
            if (!wait_readable(socket, give_up)) break;
        }
        posix::close_fd(socket);
    }
}

Result<native::StartedTree> native::start_tree(const ToolPlan& plan) {
    reap_let_go();
    // The tool's process reports its start here (native/keeper_posix.hpp), so that this process
    // goes on as soon as the program runs, whenever the keeper gets to run.
    int report_pipe[2];
    if (::pipe2(report_pipe, O_CLOEXEC) != 0) return IoError::last_os_error();
    Fd report(report_pipe[0]);
    Fd writing(report_pipe[1]);

    Fd ours;
    pid_t keeper = -1;
#if CASERUN_KEEPER_BY_VFORK
    if (const int idle = take_idle(); idle >= 0) {
        ours = Fd(idle);
        // A keeper gone since (the send finds no one) is replaced by a new one.
        if (!send_start(ours.get(), plan, writing.get())) ours = Fd();
    }
#endif
    if (!ours.valid()) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return IoError::last_os_error();
        auto mine = above_standard(pair[0]);
        auto theirs = above_standard(pair[1]);
        if (!mine) return mine.error();
        if (!theirs) return theirs.error();
        ours = std::move(mine).value();
        if (auto sent = send_start(ours.get(), plan, writing.get()); !sent) return sent.error();
        writing = Fd();  // the new keeper is not to hold it
        const KeeperPlan keeper_plan{-1, ::getpid(), full_scan_forced(), nullptr};
        auto keeper_started = start_keeper(keeper_plan, std::move(theirs).value());
        if (!keeper_started) return keeper_started.error();
        keeper = keeper_started.value();
    }
    writing = Fd();

    auto tree = std::make_shared<Tree>();
    tree->keeper = keeper;
    tree->socket = ours.release();
    std::int32_t said[2] = {0, 0};
    const std::size_t got = read_report(report.get(), said);
    if (got != sizeof said[0]) {
        // Not started (got == 0: the keeper said why), or started but its program did not run
        // (the errno follows the pid): the tree is let go of at once.
        IoError error = IoError::with_message(ErrorKind::Other, "the child's keeper ended before it started the child");
        if (got == sizeof said) {
            error = IoError::from_os(said[1]);
        } else if (got == 0) {
            KeeperMessage first{};
            if (::recv(tree->socket, &first, sizeof first, MSG_DONTWAIT) == sizeof first &&
                first.what == KeeperSays::StartFailed) {
                error = IoError::from_os(first.value);
            }
        }
        posix::close_fd(std::exchange(tree->socket, -1));
        if (keeper > 0) reap_now(keeper);
        return error;
    }

    Trees& all = trees();
    std::lock_guard lock(all.mutex);
    const std::intptr_t id = all.next++;
    all.live[id] = std::move(tree);
    return StartedTree{id, static_cast<pid_t>(said[0])};
}

Result<std::optional<ExitStatus>> native::tool_status(std::intptr_t id, bool block) {
    const auto tree = find(id);
    if (!tree) return IoError::with_message(ErrorKind::InvalidInput, "child was already waited for");
    while (true) {
        {
            std::lock_guard lock(tree->mutex);
            if (tree->socket >= 0) hear(*tree);
            if (tree->raw_status) return std::optional<ExitStatus>(status_of(*tree->raw_status));
            if (tree->hung_up || tree->socket < 0) {
                ExitStatus killed;
                killed.signal = SIGKILL;
                return std::optional<ExitStatus>(killed);
            }
        }
        if (!block) return std::optional<ExitStatus>();
        if (!wait_readable(tree->socket, std::nullopt)) return IoError::last_os_error();
    }
}

int native::tree_descriptor(std::intptr_t id) {
    const auto tree = find(id);
    return tree ? tree->socket : -1;
}

TreeEnd native::end_tree(std::intptr_t id) {
    const auto tree = find(id);
    if (!tree) return {};
    std::lock_guard lock(tree->mutex);
    if (tree->socket < 0) return {};
    hear(*tree);
    tree->ended.reset();
    if (tree->empty) return {};
    if (!tree->hung_up) {
        while (::send(tree->socket, &kEndRequest, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
        }
    }
    const auto give_up = Clock::now() + kEndBudget + kReplyMargin;
    while (true) {
        hear(*tree);
        if (tree->ended) {
            TreeEnd ended = std::move(*tree->ended);
            tree->ended.reset();
            return ended;
        }
        // Gone before it was asked, or before it could answer: nothing of the tree is left.
        if (tree->empty || tree->hung_up || Clock::now() >= give_up) return {};
        if (!wait_readable(tree->socket, give_up)) return {};
    }
}

void native::release_tree(std::intptr_t id) {
    std::shared_ptr<Tree> tree;
    {
        Trees& all = trees();
        std::lock_guard lock(all.mutex);
        const auto found = all.live.find(id);
        if (found == all.live.end()) return;
        tree = std::move(found->second);
        all.live.erase(found);
    }
    std::lock_guard lock(tree->mutex);
    hear(*tree);
    // A keeper whose tree is wholly reaped waits for its next run (vfork); otherwise closing the
    // socket asks a keeper still there to end what is left and exit.
    const int socket = std::exchange(tree->socket, -1);
    if (!(CASERUN_KEEPER_BY_VFORK && tree->keeper <= 0 && tree->empty && !tree->hung_up && keep_idle(socket))) {
        posix::close_fd(socket);
    }
    if (tree->keeper <= 0) {
        // Reaped by its own thread.
    } else if (tree->hung_up || tree->empty) {
        reap_now(tree->keeper);
    } else if (::waitpid(tree->keeper, nullptr, WNOHANG) == 0) {
        Trees& all = trees();
        std::lock_guard all_lock(all.mutex);
        all.let_go.push_back(tree->keeper);
    }
    reap_let_go();
}

}  // namespace caserun::platform
