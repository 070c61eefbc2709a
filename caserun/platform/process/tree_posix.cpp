// Ending a POSIX process tree whole: its process group, then every process re-parented to this
// process (a child subreaper) that belongs to the tree, until none is left.
#include "caserun/platform/process/native/tree_posix.hpp"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "caserun/platform/process/native/process_start.hpp"

namespace caserun::platform {

namespace {

using Clock = std::chrono::steady_clock;

// How long ending a tree may take: a process the system cannot end (stuck in the kernel) is let
// go after that, rather than holding up the run or an interrupt.
constexpr std::chrono::milliseconds kEndBudget{2000};
constexpr std::chrono::milliseconds kRoundPause{1};

struct TreeInfo {
    pid_t group = 0;                     // the process group the first process leads
    std::string mark;
    unsigned long long start_ticks = 0;  // the first process's start, in clock ticks since boot
    bool leader_waited = false;          // then its group id may name another group one day
};

// Never destroyed: trees may be ended while the process is already ending.
struct Trees {
    std::mutex mutex;
    std::set<pid_t> owned;                // children a Child still owns: never ended or reaped here
    std::map<std::intptr_t, TreeInfo> trees;  // by tree id: a group id outlives its meaning
    std::intptr_t next_tree = 1;
    int starts_in_flight = 0;             // started, not yet owned: their zombies are not ours to reap
    std::uint64_t next_mark = 1;
};

Trees& trees() {
    static auto* made = new Trees;
    return *made;
}

struct ProcessState {
    char state = '?';
    pid_t parent = 0;
    unsigned long flags = 0;
    unsigned long long start_ticks = 0;
};

// The whole file, or what could be read of it: a process may vanish while it is read (a read
// then fails with ESRCH), which is no error here.
std::string read_file(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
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

// Fields 3, 4, 9 and 22 of /proc/<pid>/stat; nothing when the process is gone.
std::optional<ProcessState> process_state(pid_t pid) {
    const std::string text = read_file("/proc/" + std::to_string(pid) + "/stat");
    const auto name_end = text.rfind(')');
    if (name_end == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(name_end + 1));
    ProcessState state;
    std::string skip;
    fields >> state.state >> state.parent;
    for (int field = 5; field < 9 && fields; ++field) fields >> skip;
    fields >> state.flags;
    for (int field = 10; field < 22 && fields; ++field) fields >> skip;
    fields >> state.start_ticks;
    if (!fields) return std::nullopt;
    return state;
}

// The kernel's flag of a process that has begun to exit.
constexpr unsigned long kExiting = 0x4;

// Whether the process is already on its way out: exiting, or with a signal pending that ends it
// (not blocked, ignored or caught, and ending a process by default). Such a process was not left
// running; it only has not finished ending yet.
bool ending_by_itself(pid_t pid, const ProcessState& state) {
    if (state.flags & kExiting) return true;
    const std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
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

// The processes whose parent is this process (any of its threads).
std::vector<pid_t> own_children() {
    std::vector<pid_t> children;
    bool listed = false;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* task = ::readdir(tasks)) {
            if (task->d_name[0] == '.') continue;
            const std::string path = std::string("/proc/self/task/") + task->d_name + "/children";
            if (::access(path.c_str(), R_OK) != 0) continue;
            listed = true;
            std::istringstream list(read_file(path));
            for (pid_t pid; list >> pid;) children.push_back(pid);
        }
        ::closedir(tasks);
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

enum class Mark { Ours, Another, None };

// What the process's environment says about its tree. A process that dropped its environment, or
// whose environment cannot be read, carries no mark.
Mark mark_of(pid_t pid, const std::string& ours) {
    const std::string environment = read_file("/proc/" + std::to_string(pid) + "/environ");
    const std::string prefix = std::string(native::kTreeMarkVariable) + "=";
    std::size_t at = 0;
    while (at < environment.size()) {
        std::size_t end = environment.find('\0', at);
        if (end == std::string::npos) end = environment.size();
        const std::string_view entry(environment.data() + at, end - at);
        if (entry.starts_with(prefix)) return entry.substr(prefix.size()) == ours ? Mark::Ours : Mark::Another;
        at = end + 1;
    }
    return Mark::None;
}

bool ended(pid_t pid) {
    const auto state = process_state(pid);
    return !state || state->state == 'Z' || state->state == 'X';
}

}  // namespace

std::string native::begin_start() {
#ifdef __linux__
    // Once: from then on a process of any tree whose parent ends comes to this process, not to
    // the system's first one, so that it can still be ended.
    static const bool subreaper = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
    (void)subreaper;
#endif
    Trees& all = trees();
    std::lock_guard lock(all.mutex);
    ++all.starts_in_flight;
    return std::to_string(::getpid()) + "." + std::to_string(all.next_mark++);
}

std::intptr_t native::end_start(pid_t pid, const std::string& mark) {
    TreeInfo info{pid, mark, 0, false};
    if (pid > 0) {
        if (auto state = process_state(pid)) info.start_ticks = state->start_ticks;
    }
    Trees& all = trees();
    std::lock_guard lock(all.mutex);
    --all.starts_in_flight;
    if (pid <= 0) return -1;
    all.owned.insert(pid);
    const std::intptr_t id = all.next_tree++;
    all.trees[id] = std::move(info);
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

std::size_t native::end_tree(std::intptr_t tree) {
    Trees& all = trees();
    TreeInfo info;
    {
        std::lock_guard lock(all.mutex);
        const auto found = all.trees.find(tree);
        if (found == all.trees.end()) return 0;
        info = found->second;
    }
    const pid_t group = info.group;
    const auto give_up = Clock::now() + kEndBudget;

    // While the first process is not waited for, its group id names no one else's group. Once it
    // has ended, whatever it started that still runs has come to this process, and is found below.
    if (!info.leader_waited) {
        ::kill(-group, SIGKILL);
        while (!ended(group) && Clock::now() < give_up) std::this_thread::sleep_for(kRoundPause);
    }

    std::set<pid_t> killed;
    const pid_t self = ::getpid();
    while (Clock::now() < give_up) {
        bool any = false;
        for (const pid_t pid : own_children()) {
            const auto state = process_state(pid);
            if (!state || state->parent != self || state->start_ticks < info.start_ticks) continue;
            if (state->state == 'Z' || state->state == 'X') {
                // Its environment is gone with it; started after the tree's first process and not
                // a Child's, it came from a tree being ended. Reaped under the lock, so that a
                // child just started elsewhere, not owned yet, is never taken for it.
                std::lock_guard lock(all.mutex);
                if (all.owned.count(pid) || all.starts_in_flight > 0) continue;
                int raw = 0;
                if (::waitpid(pid, &raw, WNOHANG) == pid) any = true;
                continue;
            }
            const Mark mark = mark_of(pid, info.mark);
            if (mark == Mark::Another) continue;
            {
                // A child another thread is starting carries this process's own environment until
                // it runs its program: unmarked processes wait until no start is in flight.
                std::lock_guard lock(all.mutex);
                if (all.owned.count(pid) || (mark == Mark::None && all.starts_in_flight > 0)) continue;
            }
            any = true;
            // One ending by itself is helped along, but it was not left running.
            if (ending_by_itself(pid, *state)) {
                ::kill(pid, SIGKILL);
            } else if (killed.insert(pid).second && ::kill(pid, SIGKILL) != 0 && errno == ESRCH) {
                killed.erase(pid);
            }
        }
        if (!any) break;
        std::this_thread::sleep_for(kRoundPause);
    }
    return killed.size();
}

void native::release_tree(std::intptr_t tree) {
    Trees& all = trees();
    std::lock_guard lock(all.mutex);
    all.trees.erase(tree);
}

}  // namespace caserun::platform
