// Running a command to its end, as the end-to-end tests run the built programs: the exit status and
// both outputs as byte strings.
#pragma once

#include <string>

#include "caserun/platform/error/result.hpp"
#include "caserun/platform/process/exchange.hpp"

namespace platform_test {

struct CommandOutput {
    caserun::platform::ExitStatus status;
    std::string stdout_bytes;
    std::string stderr_bytes;
};

// caserun::platform::run_command without bounds; the start's or the wait's error as it is.
inline caserun::platform::Result<CommandOutput> run_to_end(const caserun::platform::Command& command) {
    auto run = caserun::platform::run_command(command);
    if (!run) return run.error();
    std::string out = run.value().stdout_bytes.take();
    return CommandOutput{run.value().status, std::move(out), run.value().stderr_bytes.take()};
}

}  // namespace platform_test
