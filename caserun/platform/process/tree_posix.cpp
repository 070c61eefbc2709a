// Ending a POSIX process tree whole: its process group, then every process re-parented to this
// process (a child subreaper) that the tree's lineage gives to it, until none is left.
#include "caserun/platform/process/native/tree_posix.hpp"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "caserun/platform/process/native/process_start.hpp"
#include "caserun/platform/system/environment.hpp"

namespace caserun::platform {

namespace {

using Clock = std::chrono::steady_clock;

// How long the processes of a tree have, once asked to end (SIGTERM), before they are killed: long
// enough for a program built on this library to end its own trees and remove its homes, short
// enough for an interrupt to end within a second.
constexpr std::chrono::milliseconds kTermGrace{400};
// How long ending a tree may take in all: a process the system cannot end (stuck in the kernel) is
// let go after that, rather than holding up the run or an interrupt.
constexpr std::chrono::milliseconds kEndBudget{2000};
constexpr std::chrono::microseconds kFirstPause{100};
constexpr std::chrono::milliseconds kLongestPause{5};

struct TreeInfo {
    pid_t group = 0;                // the process group the first process leads, and its pid
    std::uint64_t began = 0;        // clock ticks since boot when its start began
    bool leader_waited = false;     // then its group id may name another group one day
    bool ending = false;            // end_tree was called: what only it and ended trees may own is its
};

// Never destroyed: trees may be ended while the process is already ending.
struct Trees {
    std::mutex mutex;
    std::set<pid_t> owned;                    // children a Child still owns: never ended or reaped here
    std::map<std::intptr_t, TreeInfo> trees;  // by tree id: a group id outlives its meaning
    std::intptr_t next_tree = 1;
    int starts_in_flight = 0;                 // started, not yet owned: their processes are not ours to judge
};

Trees& trees() {
    static auto* made = new Trees;
    return *made;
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

std::uint64_t ticks_since_boot() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    static const long per_second = std::max(1L, ::sysconf(_SC_CLK_TCK));
    const std::uint64_t ns = static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
    // The system's own conversion of a process's start: whole ticks, rounded down.
    return ns / (1'000'000'000u / static_cast<std::uint64_t>(per_second));
}

// The whole file, or what could be read of it: a process may vanish while it is read (a read
// then fails with ESRCH), which is no error here. A small buffer of its own: a case thread's
// stack may be small.
std::string read_file(const char* path) {
    std::string text;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[1024];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(fd);
    return text;
}

std::string proc_path(pid_t pid, const char* file) { return "/proc/" + std::to_string(pid) + "/" + file; }

struct ProcessState {
    char state = '?';
    pid_t parent = 0;
    unsigned long flags = 0;
    std::uint64_t start_ticks = 0;
};

// Fields 3, 4, 9 and 22 of /proc/<pid>/stat; nothing when the process is gone.
std::optional<ProcessState> process_state(pid_t pid) {
    const std::string text = read_file(proc_path(pid, "stat").c_str());
    const auto name_end = text.rfind(')');
    if (name_end == std::string::npos || name_end + 2 >= text.size()) return std::nullopt;
    ProcessState state;
    state.state = text[name_end + 2];
    const char* at = text.c_str() + name_end + 3;
    char* end = nullptr;
    for (int field = 4; field <= 22; ++field) {
        const unsigned long long value = std::strtoull(at, &end, 10);
        if (end == at) return std::nullopt;
        if (field == 4) state.parent = static_cast<pid_t>(value);
        if (field == 9) state.flags = static_cast<unsigned long>(value);
        if (field == 22) state.start_ticks = value;
        at = end;
    }
    return state;
}

// The kernel's flag of a process that has begun to exit.
constexpr unsigned long kExiting = 0x4;

// Whether the process is already on its way out: exiting, or with a signal pending that ends it
// (not blocked, ignored or caught, and ending a process by default). Such a process was not left
// running; it only has not finished ending yet.
bool ending_by_itself(pid_t pid, const ProcessState& state) {
    if (state.flags & kExiting) return true;
    const std::string status = read_file(proc_path(pid, "status").c_str());
    auto mask = [&](std::string_view field) -> std::uint64_t {
        const auto at = status.find("\n" + std::string(field) + ":\t");
        if (at == std::string::npos) return 0;
        return std::strtoull(status.c_str() + at + field.size() + 3, nullptr, 16);
    };
    const auto bit = [](int sig) { return std::uint64_t{1} << (sig - 1); };
    const std::uint64_t harmless = bit(SIGCHLD) | bit(SIGCONT) | bit(SIGSTOP) | bit(SIGTSTP) | bit(SIGTTIN) |
                                   bit(SIGTTOU) | bit(SIGURG) | bit(SIGWINCH);
    const std::uint64_t pending = mask("SigPnd") | mask("ShdPnd");
    if (pending & bit(SIGKILL)) return true;
    return (pending & ~mask("SigBlk") & ~mask("SigIgn") & ~mask("SigCgt") & ~harmless) != 0;
}

// Whether this process has any child at all, running or ended, that no wait has taken yet: one
// system call, whatever else runs on the machine. (__WALL: children whose exit signal is not
// SIGCHLD count too.)
bool has_children() {
    siginfo_t info{};
    return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT | __WALL) == 0 || errno != ECHILD;
}

// The processes whose parent is this process (any of its threads).
std::vector<pid_t> own_children() {
    std::vector<pid_t> children;
    bool listed = false;
    if (!full_scan_forced()) {
        if (DIR* tasks = ::opendir("/proc/self/task")) {
            while (const dirent* task = ::readdir(tasks)) {
                if (task->d_name[0] == '.') continue;
                const std::string path = std::string("/proc/self/task/") + task->d_name + "/children";
                if (::access(path.c_str(), R_OK) != 0) continue;
                listed = true;
                const std::string list = read_file(path.c_str());
                const char* at = list.c_str();
                char* end = nullptr;
                for (long pid; (pid = std::strtol(at, &end, 10)), end != at; at = end) {
                    children.push_back(static_cast<pid_t>(pid));
                }
            }
            ::closedir(tasks);
        }
    }
    if (listed) return children;
    // A kernel without the children lists: every process is looked at.
    const pid_t self = ::getpid();
    if (DIR* all = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(all)) {
            char* end = nullptr;
            const long pid = std::strtol(entry->d_name, &end, 10);
            if (end == entry->d_name || *end != '\0') continue;
            if (auto state = process_state(static_cast<pid_t>(pid)); state && state->parent == self) {
                children.push_back(static_cast<pid_t>(pid));
            }
        }
        ::closedir(all);
    }
    return children;
}

// Whether the process has exited (a zombie, or reaped), without reaping it.
bool exited(pid_t pid) {
    siginfo_t info{};
    info.si_pid = 0;
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT | __WALL) != 0) return true;
    return info.si_pid == pid;
}

void send(pid_t pid, int sig) {
    ::kill(pid, sig);
    // A stopped process acts on SIGTERM only once it runs again.
    if (sig == SIGTERM) ::kill(pid, SIGCONT);
}

// What a pass over this process's children found for one tree.
struct Sweep {
    std::vector<std::pair<pid_t, ProcessState>> running;  // the tree's, to be ended
    std::vector<pid_t> held;       // running, but another tree still running may own them
    bool undecided = false;        // a start in flight: its child cannot be told from the tree's yet
};

// The tree's processes among this process's children, by lineage: a child no Child owns came here
// when its parent ended (or was made a sibling of the tool), so it descends from a tree that was
// running when it started. It is this tree's when the tree began no later than it did and every
// other such tree is ending too; until then it is held for whichever of them ends last. Ended
// children that nobody else will wait for are reaped.
Sweep sweep(std::intptr_t tree, std::uint64_t began) {
    Sweep found;
    if (!has_children()) return found;
    Trees& all = trees();
    for (const pid_t pid : own_children()) {
        const auto state = process_state(pid);
        if (!state || state->start_ticks < began) continue;
        std::lock_guard lock(all.mutex);
        if (all.owned.count(pid)) continue;
        if (all.starts_in_flight > 0) {
            found.undecided = true;
            continue;
        }
        if (state->state == 'Z' || state->state == 'X') {
            int raw = 0;
            (void)::waitpid(pid, &raw, WNOHANG);
            continue;
        }
        const bool shared = std::any_of(all.trees.begin(), all.trees.end(), [&](const auto& entry) {
            return entry.first != tree && entry.second.began <= state->start_ticks && !entry.second.ending;
        });
        if (shared) {
            found.held.push_back(pid);
        } else {
            found.running.emplace_back(pid, *state);
        }
    }
    return found;
}

}  // namespace

void native::force_full_process_scan(bool on) { full_scan.store(on ? 1 : 0); }

std::uint64_t native::begin_start() {
#ifdef __linux__
    // Once: from then on a process of any tree whose parent ends comes to this process, not to
    // the system's first one, so that it can still be ended.
    static const bool subreaper = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
    (void)subreaper;
#endif
    Trees& all = trees();
    {
        std::lock_guard lock(all.mutex);
        ++all.starts_in_flight;
    }
    return ticks_since_boot();
}

std::intptr_t native::end_start(pid_t pid, std::uint64_t began) {
    Trees& all = trees();
    std::lock_guard lock(all.mutex);
    --all.starts_in_flight;
    if (pid <= 0) return -1;
    all.owned.insert(pid);
    const std::intptr_t id = all.next_tree++;
    all.trees[id] = TreeInfo{pid, began, false, false};
    return id;
}

void native::forget_child(pid_t pid) {
    Trees& all = trees();
    std::lock_guard lock(all.mutex);
    all.owned.erase(pid);
    for (auto& [id, info] : all.trees) {
        if (info.group == pid) info.leader_waited = true;
    }
}

TreeEnd native::end_tree(std::intptr_t tree) {
    Trees& all = trees();
    TreeInfo info;
    {
        std::lock_guard lock(all.mutex);
        const auto found = all.trees.find(tree);
        if (found == all.trees.end()) return {};
        found->second.ending = true;
        info = found->second;
    }
    const pid_t group = info.group;
    auto leader_waited = [&] {
        std::lock_guard lock(all.mutex);
        const auto found = all.trees.find(tree);
        return found == all.trees.end() || found->second.leader_waited;
    };
    // While the first process is not waited for, its pid and group id name no one else's. Once it
    // has ended, whatever it started that still runs has come to this process, and is found below.
    // The first process itself is signalled too: it may have left its group.
    auto signal_group = [&](int sig) {
        if (leader_waited()) return;
        ::kill(-group, sig);
        send(group, sig);
        if (sig == SIGTERM) ::kill(-group, SIGCONT);
    };

    const auto start = Clock::now();
    const auto grace_end = start + kTermGrace;
    const auto give_up = start + kEndBudget;
    int sig = SIGTERM;
    signal_group(sig);

    TreeEnd result;
    std::map<pid_t, int> signalled;  // the last signal each process of the tree was sent
    std::set<pid_t> left;            // those that were running, not ending by themselves
    auto pause = kFirstPause;
    while (true) {
        const bool leader_running = !leader_waited() && !exited(group);
        const Sweep found = sweep(tree, info.began);
        for (const auto& [pid, state] : found.running) {
            // One ending by itself is helped along, but it was not left running.
            if (!signalled.count(pid) && !ending_by_itself(pid, state)) left.insert(pid);
            if (signalled[pid] != sig) {
                send(pid, sig);
                signalled[pid] = sig;
            }
        }
        const auto now = Clock::now();
        if ((!leader_running && found.running.empty() && !found.undecided) || now >= give_up) {
            for (const auto& [pid, state] : found.running) result.still_running.push_back(static_cast<std::uint64_t>(pid));
            for (const pid_t pid : found.held) result.still_running.push_back(static_cast<std::uint64_t>(pid));
            for (const auto& [pid, state] : found.running) left.erase(pid);
            break;
        }
        if (sig == SIGTERM && now >= grace_end) {
            sig = SIGKILL;
            signal_group(sig);
            continue;  // the sweep sends it to the rest
        }
        std::this_thread::sleep_for(pause);
        pause = std::min<std::chrono::microseconds>(pause * 2, kLongestPause);
    }
    result.ended = left.size();
    return result;
}

void native::release_tree(std::intptr_t tree) {
    Trees& all = trees();
    std::lock_guard lock(all.mutex);
    all.trees.erase(tree);
}

}  // namespace caserun::platform
