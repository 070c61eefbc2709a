// A case table whose cases run at once: two run tools through the process API, two start children
// of their own by other means a moment later. Each case fails with what went wrong: a tool run
// that counted or ended what was not its own, a child of other code signalled or reaped under it,
// an orphan of other code left a zombie.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "caserun/case.hpp"
#include "caserun/failure.hpp"
#include "caserun/main.hpp"
#include "caserun/platform/files/files.hpp"
#include "caserun/platform/process/exchange.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using caserun::CaseEntry;
using caserun::CaseKind;

// How long the children of other code live: well past the end of both tool runs.
constexpr const char* kChildSeconds = "0.8";
// When the other cases start theirs: once both tool runs have begun, and for the daemons once
// both have ended (a run's end that took them would hide a zombie).
constexpr auto kOthersStartAfter = 50ms;
constexpr auto kDaemonsStartAfter = 600ms;

fs::path own_file(const std::string& name) {
    return fs::temp_directory_path() / ("other-children-" + std::to_string(::getpid()) + "-" + name);
}

// After a fork in a threaded program only system calls: a sleep of `ms`, then _exit(code).
[[noreturn]] void sleep_and_exit(long ms, int code) {
    timespec pause{ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&pause, &pause) != 0) {
    }
    ::_exit(code);
}

std::string status_text(int raw) {
    if (WIFEXITED(raw)) return "exit " + std::to_string(WEXITSTATUS(raw));
    if (WIFSIGNALED(raw)) return "killed by signal " + std::to_string(WTERMSIG(raw));
    return "status " + std::to_string(raw);
}

// Waits for the pid; what is wrong with its end, or "" when it exited with `code`.
std::string reaped(pid_t pid, int code, const char* what) {
    int raw = 0;
    pid_t got;
    while ((got = ::waitpid(pid, &raw, 0)) < 0 && errno == EINTR) {
    }
    if (got < 0) return std::string(what) + ": waitpid failed: " + std::strerror(errno) + "\n";
    if (!WIFEXITED(raw) || WEXITSTATUS(raw) != code) return std::string(what) + ": " + status_text(raw) + "\n";
    return "";
}

void run_tool(caserun::platform::Command command, std::size_t left) {
    auto run = caserun::platform::run_command(command);
    if (!run) caserun::fail("the tool did not run: " + caserun::platform::debug_string(run.error()));
    std::string wrong;
    if (!run.value().status.success()) wrong += "status " + caserun::platform::debug_string(run.value().status) + "\n";
    if (run.value().left_running != left) {
        wrong += "left " + std::to_string(run.value().left_running) + " processes running, not " + std::to_string(left) + "\n";
    }
    for (const auto pid : run.value().still_running) wrong += "said to be still running: " + std::to_string(pid) + "\n";
    if (!wrong.empty()) caserun::fail(wrong);
}

// A tool that leaves nothing behind.
void tool_run_leaves_nothing() { run_tool(caserun::platform::Command{"sleep", {"0.3"}}, 0); }

// A tool that leaves one helper, in a session of its own; the helper must be gone afterwards.
void tool_run_leaves_one_helper() {
    const fs::path pids = own_file("helper-pids");
    fs::remove(pids);
    const std::string tool = (fs::path(caserun::platform::current_exe().value()).parent_path() / "fake_vorn").string();
    caserun::platform::Command command{tool};
    command.set_env("FAKE_VORN_MODE", "leave_helper").set_env("FAKE_VORN_ESCAPE", "setsid");
    command.set_env("FAKE_VORN_PID_FILE", pids.string()).remove_env("FAKE_VORN_JOB").remove_env("ZAV_HOME");
    run_tool(command, 1);
    std::ifstream in(pids);
    std::vector<pid_t> noted;
    for (pid_t pid; in >> pid;) noted.push_back(pid);
    fs::remove(pids);
    if (noted.size() != 2) caserun::fail("the tool noted " + std::to_string(noted.size()) + " processes, not 2");
    if (::kill(noted[1], 0) == 0) caserun::fail("its helper " + std::to_string(noted[1]) + " outlived the run");
}

// std::system, popen, fork with waitpid, posix_spawn and a double-forked daemon, started while the
// tool runs are under way: each ends on its own, with its own status, and is reaped by its starter.
void children_started_by_other_means() {
    std::this_thread::sleep_for(kOthersStartAfter);
    const std::string sleep = std::string("sleep ") + kChildSeconds;
    std::string wrong;

    int system_status = -2;
    std::thread by_system([&] { system_status = std::system((sleep + "; exit 3").c_str()); });
    std::string popen_output;
    int popen_status = -2;
    std::thread by_popen([&] {
        FILE* pipe = ::popen((sleep + "; echo popen").c_str(), "r");
        if (!pipe) return;
        char buffer[64];
        while (std::fgets(buffer, sizeof buffer, pipe)) popen_output += buffer;
        popen_status = ::pclose(pipe);
    });

    const pid_t forked = ::fork();
    if (forked == 0) sleep_and_exit(800, 4);

    pid_t spawned = -1;
    const std::string script = sleep + "; exit 5";
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(script.c_str()), nullptr};
    if (::posix_spawn(&spawned, "/bin/sh", nullptr, nullptr, argv, environ) != 0) wrong += "posix_spawn failed\n";

    // The daemon notes that it lived its whole time in a file of its own.
    const fs::path marker = own_file("daemon-lived");
    fs::remove(marker);
    const std::string marker_path = marker.string();
    const pid_t first = ::fork();
    if (first == 0) {
        ::setsid();
        if (::fork() == 0) {
            timespec pause{0, 800000000L};
            while (::nanosleep(&pause, &pause) != 0) {
            }
            const int fd = ::open(marker_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            ::_exit(fd >= 0 ? 0 : 1);
        }
        ::_exit(0);
    }

    wrong += reaped(forked, 4, "fork");
    if (spawned > 0) wrong += reaped(spawned, 5, "posix_spawn");
    wrong += reaped(first, 0, "the daemon's first fork");
    by_system.join();
    by_popen.join();
    if (system_status == -1 || !WIFEXITED(system_status) || WEXITSTATUS(system_status) != 3) {
        wrong += "std::system: " + (system_status == -1 ? std::string("failed: ") + std::strerror(errno) : status_text(system_status)) + "\n";
    }
    if (popen_status == -1 || !WIFEXITED(popen_status) || WEXITSTATUS(popen_status) != 0 || popen_output != "popen\n") {
        wrong += "popen: " + (popen_status == -1 ? std::string("pclose failed") : status_text(popen_status)) +
                 ", read \"" + popen_output + "\"\n";
    }
    const auto give_up = std::chrono::steady_clock::now() + 5s;
    while (!fs::exists(marker) && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(10ms);
    if (!fs::exists(marker)) wrong += "the double-forked daemon did not live its time\n";
    fs::remove(marker);
    if (!wrong.empty()) caserun::fail(wrong);
}

// Whether the process is a zombie whose parent is this process.
bool own_zombie(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto name_end = line.rfind(')');
    if (name_end == std::string::npos) return false;
    char state = 0;
    long parent = 0;
    std::sscanf(line.c_str() + name_end + 1, " %c %ld", &state, &parent);
    return state == 'Z' && parent == ::getpid();
}

// Fifty double-forked daemons that end soon after they started: orphans of other code go where
// they always went, and none stays a zombie of this process.
void daemons_of_other_code_are_reaped() {
    std::this_thread::sleep_for(kDaemonsStartAfter);
    int ids[2];
    if (::pipe2(ids, O_CLOEXEC) != 0) caserun::fail("no pipe");
    std::vector<pid_t> daemons;
    std::string wrong;
    for (int i = 0; i < 50; ++i) {
        const pid_t first = ::fork();
        if (first == 0) {
            const pid_t second = ::fork();
            if (second == 0) sleep_and_exit(100, 0);
            (void)!::write(ids[1], &second, sizeof second);
            ::_exit(0);
        }
        wrong += reaped(first, 0, "a daemon's first fork");
        pid_t second = -1;
        if (::read(ids[0], &second, sizeof second) == sizeof second && second > 0) daemons.push_back(second);
    }
    ::close(ids[0]);
    ::close(ids[1]);
    std::this_thread::sleep_for(1s);
    for (const pid_t pid : daemons) {
        if (own_zombie(pid)) wrong += "daemon " + std::to_string(pid) + " is a zombie of this process\n";
    }
    if (daemons.size() != 50) wrong += "only " + std::to_string(daemons.size()) + " daemons started\n";
    if (!wrong.empty()) caserun::fail(wrong);
}

std::vector<CaseEntry> table() {
    std::vector<CaseEntry> cases;
    cases.push_back(caserun::declare_case("children_started_by_other_means", CaseKind::integration,
                                          caserun::wrap_case(children_started_by_other_means)));
    cases.push_back(caserun::declare_case("daemons_of_other_code_are_reaped", CaseKind::integration,
                                          caserun::wrap_case(daemons_of_other_code_are_reaped)));
    cases.push_back(caserun::declare_case("tool_run_leaves_nothing", CaseKind::integration,
                                          caserun::wrap_case(tool_run_leaves_nothing)));
    cases.push_back(caserun::declare_case("tool_run_leaves_one_helper", CaseKind::integration,
                                          caserun::wrap_case(tool_run_leaves_one_helper)));
    return cases;
}

}  // namespace

int main(int argc, char** argv) {
    caserun::run_case_table(argc, argv, table());
    return 0;
}
