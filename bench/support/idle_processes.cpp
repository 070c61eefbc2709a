// Idle processes for "--idle N".
#include "bench/support/idle_processes.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace bench {

IdleProcesses::IdleProcesses(int argc, char** argv) {
    int count = 0;
    for (int i = 1; i + 1 < argc; ++i) {
        // The scan goes on after a match, so the last "--idle" wins; negative or non-numeric
        // counts become 0.
        if (std::string_view(argv[i]) == "--idle") count = std::max(0, std::atoi(argv[i + 1]));
    }
    for (int i = 0; i < count; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setsid();
            ::pause();
            ::_exit(0);
        }
        // A failed fork must not be stored: kill with pid -1 would signal every process this one
        // may signal.
        if (pid > 0) pids_.push_back(pid);
    }
    if (count > 0) std::printf("with %zu idle processes beside\n", pids_.size());
}

IdleProcesses::~IdleProcesses() {
    // All are signalled before the first wait, so they end side by side.
    for (const pid_t pid : pids_) ::kill(pid, SIGKILL);
    for (const pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
}

}  // namespace bench
