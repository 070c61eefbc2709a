// The process's side of each tree's keeper: forking it, hearing what it says (the tool's start,
// its exit, what an end ended), asking it to end the tree, and letting it go.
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
using native::kPidLimit;
using native::kScratchSize;
using posix::Fd;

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

// Reaps the keepers let go of earlier that have exited since.
void reap_let_go() {
    Trees& all = trees();
    std::lock_guard lock(all.mutex);
    std::erase_if(all.let_go, [](pid_t keeper) { return ::waitpid(keeper, nullptr, WNOHANG) != 0; });
}

// Takes whatever the keeper has said so far, without waiting. The tree's lock is held.
void hear(Tree& tree) {
    while (true) {
        KeeperMessage message{};
        const ssize_t n = ::recv(tree.socket, &message, sizeof message, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n != sizeof message) {
            tree.hung_up = true;
            return;
        }
        if (message.what == KeeperSays::Exited) tree.raw_status = message.value;
        if (message.what == KeeperSays::Empty) tree.empty = true;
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

// The pages a keeper works in (native/keeper_posix.hpp): scratch, and the marks of an end, of which
// only the pages an end touches are ever backed.
struct KeeperPages {
    void* scratch = MAP_FAILED;
    void* marks = MAP_FAILED;

    bool mapped() const { return scratch != MAP_FAILED && marks != MAP_FAILED; }
    void unmap() {
        if (scratch != MAP_FAILED) ::munmap(std::exchange(scratch, MAP_FAILED), kScratchSize);
        if (marks != MAP_FAILED) ::munmap(std::exchange(marks, MAP_FAILED), static_cast<std::size_t>(kPidLimit));
    }
};

KeeperPages map_pages() {
    KeeperPages pages;
    pages.scratch = ::mmap(nullptr, kScratchSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    pages.marks = ::mmap(nullptr, static_cast<std::size_t>(kPidLimit), PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return pages;
}

#if defined(__linux__) && !CASERUN_SPAWN_BY_FORK
#define CASERUN_KEEPER_BY_VFORK 1
#else
#define CASERUN_KEEPER_BY_VFORK 0
#endif

#if CASERUN_KEEPER_BY_VFORK
// Room for the keeper and its start of the tool, which run on its thread's stack.
constexpr std::size_t kKeeperStack = 128 * 1024;

struct ThreadStart {
    KeeperPlan plan;
    KeeperPages pages;
};

// The keeper's own thread: vfork suspends it, and only it (Linux), until the keeper exits, so the
// keeper runs on this stack with this thread's thread-local data, copying nothing of the process.
// Then it reaps the keeper and lets go of everything the keeper used, the keeper's end of the
// socket included (which the process sees hang up).
void* keeper_thread(void* arg) {
    ThreadStart* start = static_cast<ThreadStart*>(arg);
    const KeeperPlan plan = start->plan;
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
    start->pages.unmap();
    delete start;
    return nullptr;
}
#endif

// Starts the keeper with its end of the socket, `theirs`, and `pages`, which it takes over. The
// keeper's pid when this process must reap it (a fork), -1 when its own thread does (a vfork),
// or the start's error.
Result<pid_t> start_keeper(KeeperPlan plan, Fd theirs, KeeperPages pages) {
    plan.socket = theirs.get();
    plan.scratch = static_cast<char*>(pages.scratch);
    plan.marks = static_cast<unsigned char*>(pages.marks);
    // Every signal blocked across the start: no handler of the program may run in the keeper (nor
    // on its thread), and the keeper unblocks only the signals it waits for.
    sigset_t every, previous;
    sigfillset(&every);
    ::pthread_sigmask(SIG_SETMASK, &every, &previous);
#if CASERUN_KEEPER_BY_VFORK
    auto* start = new ThreadStart{plan, pages};
    pthread_attr_t attr;
    ::pthread_attr_init(&attr);
    ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    ::pthread_attr_setstacksize(&attr, kKeeperStack);
    pthread_t thread;
    const int error = ::pthread_create(&thread, &attr, keeper_thread, start);
    ::pthread_attr_destroy(&attr);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (error != 0) {
        delete start;
        pages.unmap();
        return IoError::from_os(error);
    }
    (void)theirs.release();  // the thread's to close
    return pid_t{-1};
#else
    const pid_t keeper = ::fork();
    if (keeper == 0) native::run_keeper(plan);
    const int error = keeper < 0 ? errno : 0;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    pages.unmap();  // the keeper has its own copy
    if (error != 0) return IoError::from_os(error);
    return keeper;
#endif
}

}  // namespace

void native::force_full_process_scan(bool on) { full_scan.store(on ? 1 : 0); }

Result<native::StartedTree> native::start_tree(const ToolPlan& plan) {
    reap_let_go();
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return IoError::last_os_error();
    auto ours = above_standard(pair[0]);
    auto theirs = above_standard(pair[1]);
    if (!ours) return ours.error();
    if (!theirs) return theirs.error();
    KeeperPages pages = map_pages();
    if (!pages.mapped()) {
        pages.unmap();
        return IoError::from_os(ENOMEM);
    }
    const KeeperPlan keeper_plan{plan, -1, ::getpid(), full_scan_forced(), nullptr, nullptr};
    auto keeper_started = start_keeper(keeper_plan, std::move(theirs).value(), pages);
    if (!keeper_started) return keeper_started.error();
    const pid_t keeper = keeper_started.value();

    KeeperMessage first{};
    ssize_t n;
    while ((n = ::recv(ours.value().get(), &first, sizeof first, 0)) < 0 && errno == EINTR) {
    }
    if (n != sizeof first || first.what != KeeperSays::Started) {
        if (keeper > 0) reap_now(keeper);
        if (n == sizeof first && first.what == KeeperSays::StartFailed) return IoError::from_os(first.value);
        return IoError::with_message(ErrorKind::Other, "the child's keeper ended before it started the child");
    }

    auto tree = std::make_shared<Tree>();
    tree->keeper = keeper;
    tree->socket = ours.value().release();
    Trees& all = trees();
    std::lock_guard lock(all.mutex);
    const std::intptr_t id = all.next++;
    all.live[id] = std::move(tree);
    return StartedTree{id, static_cast<pid_t>(first.value)};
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
    // Closing the socket asks a keeper still there to end what is left and exit.
    posix::close_fd(std::exchange(tree->socket, -1));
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
