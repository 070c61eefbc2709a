// Unrelated idle processes beside a benchmark, as on a busy CI host: "--idle N" starts N of them.
#pragma once

#include <sys/types.h>

#include <vector>

namespace bench {

// Starts the count "--idle N" on the command line asks for (none without it), each asleep in a
// session of its own and no child of the commands measured; ends and reaps them when destroyed.
class IdleProcesses {
public:
    IdleProcesses(int argc, char** argv);
    IdleProcesses(const IdleProcesses&) = delete;
    IdleProcesses& operator=(const IdleProcesses&) = delete;
    ~IdleProcesses();

private:
    std::vector<pid_t> pids_;
};

}  // namespace bench
