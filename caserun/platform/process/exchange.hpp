// One exchange with a started child: its input fed, both outputs drained to their end, its exit
// waited for, all within optional bounds; and the whole road from a command to that exchange.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "caserun/platform/error/result.hpp"
#include "caserun/platform/process/chunked_bytes.hpp"
#include "caserun/platform/process/command.hpp"
#include "caserun/platform/process/process.hpp"

namespace caserun::platform {

struct ExchangeLimits {
    // By when the child must have exited and both outputs ended; none waits as long as it takes.
    std::optional<std::chrono::steady_clock::time_point> deadline;
    // How long the outputs may stay open once the child has exited (something it started holds
    // them); none waits as long as they are held.
    std::optional<std::chrono::steady_clock::duration> exit_grace;
};

enum class ExchangeEnd {
    Finished,        // the child exited and both outputs reached their end
    DeadlinePassed,  // the deadline came first
    OutputHeld,      // the child exited, but an output was still open when the grace ran out
    HelperRefused,   // a helper thread the exchange needs could not be started (Windows)
};

struct Exchange {
    ExchangeEnd end = ExchangeEnd::Finished;
    // How the child ended; after a bound ran out, how the ending of its tree left it.
    ExitStatus status;
    ChunkedBytes stdout_bytes;
    ChunkedBytes stderr_bytes;
    // A read that failed ends its stream; what came before it is kept.
    std::optional<IoError> stdout_error;
    std::optional<IoError> stderr_error;
    // The outputs still open when reading stopped (OutputHeld).
    bool stdout_held = false;
    bool stderr_held = false;
    // The refusal of the helper thread (HelperRefused); nothing was read then.
    std::optional<IoError> helper_error;
    // Processes the child started that were still running after it had exited, and that the
    // end of the exchange ended.
    std::size_t left_running = 0;
    // Processes of its tree that the end of the exchange could not end (see Child::end_tree).
    std::vector<std::uint64_t> still_running;
};

// Takes the child's three pipe ends, writes `input` whole and closes the input (at once when
// there is none; a write the child refuses, having closed its input, is no error), reads both
// outputs while the child runs and waits for it. The child's whole tree is ended, and reading
// stops, when a bound runs out: the captured bytes are those read until then. However it ends,
// every process the child started that still runs is ended (Child::end_tree) before this returns,
// and the result is never returned before the child was waited for.
//
// POSIX does it all on the calling thread in one poll loop. Windows starts a writer (with input)
// and two readers; when one is refused, the tree is ended, the child waited for, and the end is
// HelperRefused. Errors: the wait's.
Result<Exchange> run_exchange(Child& child, std::optional<std::string_view> input, const ExchangeLimits& limits);

// The whole run of a command: spawn, then run_exchange with its stdin_bytes (none: end of input
// at once), watched for a child that takes the terminal's foreground (ForegroundWatch: the
// foreground comes back after the run, and a Ctrl-C that reached only the child interrupts this
// process). Errors: the start's (see spawn) and the wait's.
Result<Exchange> run_command(const Command& command, const ExchangeLimits& limits = {});

}  // namespace caserun::platform
