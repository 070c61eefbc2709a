// Running the hook command: the child started in a tree of its own, its input fed and its outputs
// drained within the run's bounds, then the verdict on what came back.
#include <algorithm>
#include <chrono>
#include <functional>

#include "suite/hook.hpp"
#include "suite/tool_timeout.hpp"
#include "platform/process/exchange.hpp"
#include "platform/text/text.hpp"
#include "runner/capture.hpp"
#include "runner/failure.hpp"

namespace suite {

namespace {

using Clock = std::chrono::steady_clock;

// How long the outputs may stay open after the tool has exited, held by something it started.
constexpr std::chrono::seconds kOutputGrace{5};

// Now plus the limit, or the clock's last moment when the sum would not fit.
Clock::time_point deadline_after(std::chrono::seconds limit, Clock::time_point start) {
    const auto room = std::chrono::duration_cast<std::chrono::seconds>(Clock::time_point::max() - start);
    return limit >= room ? Clock::time_point::max() : start + limit;
}

[[noreturn]] void fail_deadline(std::chrono::seconds limit, platform::Exchange& run) {
    std::string message = "vorn plugin-session-start did not finish within " + std::to_string(limit.count()) +
                          " s; it and every process it started were ended; stdout:\n";
    message += platform::to_text_lossy(run.stdout_bytes.take());
    message += "\nstderr:\n";
    message += platform::to_text_lossy(run.stderr_bytes.take());
    runner::fail(std::move(message));
}

}  // namespace

platform::Result<HookOutput> run_hook(const HookCommand& command) {
    platform::ExchangeLimits limits;
    limits.exit_grace = kOutputGrace;
    const std::optional<std::chrono::seconds> limit = tool_timeout().limit;
    if (limit) limits.deadline = deadline_after(*limit, Clock::now());

    platform::SpawnRequest request{command.program, command.args, {}};
    request.env_changes.assign(command.env_changes.begin(), command.env_changes.end());
    auto spawned = platform::spawn(request);
    if (!spawned) return spawned.error();
    platform::Child child = std::move(spawned).value();

    std::optional<platform::IoError> refused;
    const platform::ThreadStarter start_thread = [&](const char* name, std::function<void()> body) {
        auto started = runner::spawn_thread(name, std::move(body));
        if (!started) refused = started.error();
        return started;
    };
    std::optional<std::string_view> input;
    if (command.stdin_bytes) input = *command.stdin_bytes;
    auto exchanged = platform::run_exchange(child, input, limits, start_thread);
    if (refused) runner::fail("failed to spawn thread: " + platform::debug_string(*refused));
    if (!exchanged) return exchanged.error();
    platform::Exchange& run = exchanged.value();

    if (run.end == platform::ExchangeEnd::DeadlinePassed) fail_deadline(*limit, run);
    if (run.end == platform::ExchangeEnd::OutputHeld) {
        runner::fail(std::string("vorn plugin-session-start exited, but a process it started still holds its ") +
                     (run.stdout_held ? "standard output" : "standard error") + " open");
    }
    // An absence check must never pass on output that was never seen.
    for (const auto& [error, which] : {std::pair{&run.stdout_error, "standard output"},
                                       std::pair{&run.stderr_error, "standard error"}}) {
        if (*error) {
            runner::fail(std::string("failed to read the ") + which + " of vorn plugin-session-start: " +
                         platform::debug_string(**error));
        }
    }
    // One stream after the other, so that only one chunk at a time is held twice.
    std::string out_bytes = run.stdout_bytes.take();
    return HookOutput{run.status, std::move(out_bytes), run.stderr_bytes.take()};
}

}  // namespace suite
