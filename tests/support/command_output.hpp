// Running a command to its end, as the end-to-end tests run the built programs: the exit status and
// both outputs as byte strings.
#pragma once

#include <string>

#include "platform/error/result.hpp"
#include "platform/process/exchange.hpp"

namespace platform_test {

struct CommandOutput {
    platform::ExitStatus status;
    std::string stdout_bytes;
    std::string stderr_bytes;
};

// platform::run_command without bounds; the start's or the wait's error as it is.
inline platform::Result<CommandOutput> run_to_end(const platform::Command& command) {
    auto run = platform::run_command(command);
    if (!run) return run.error();
    std::string out = run.value().stdout_bytes.take();
    return CommandOutput{run.value().status, std::move(out), run.value().stderr_bytes.take()};
}

}  // namespace platform_test
