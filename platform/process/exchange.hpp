// One exchange with a started child: its input fed, both outputs drained to their end, its exit
// waited for, all within optional bounds.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/process/chunked_bytes.hpp"
#include "platform/process/process.hpp"
#include "platform/error/result.hpp"
#include "platform/system/thread.hpp"

namespace platform {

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
};

// Starts a helper thread under the given name, for the platforms that need threads to feed and
// drain at once (Windows). A refusal is returned as is.
using ThreadStarter = std::function<Result<Thread>(const char* name, std::function<void()> body)>;

// Takes the child's three pipe ends, writes `input` whole and closes the input (at once when
// there is none; a write the child refuses, having closed its input, is no error), reads both
// outputs while the child runs and waits for it. The child's whole tree is ended, and reading
// stops, when a bound runs out: the captured bytes are those read until then. The result is
// never returned before the child was waited for.
//
// POSIX does it all on the calling thread in one poll loop. Windows starts a writer (with input)
// and two readers through `start_thread`; when one is refused, the tree is ended, the child waited
// for, and the refusal returned. Other errors: the wait's.
Result<Exchange> run_exchange(Child& child, std::optional<std::string_view> input, const ExchangeLimits& limits,
                              const ThreadStarter& start_thread);

}  // namespace platform
