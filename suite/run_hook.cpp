// Running the hook command: the platform's run of a command within the run's bounds, then the
// verdict on what came back, in the words of the tool it ran.
#include <chrono>
#include <string>
#include <vector>

#include "suite/hook.hpp"
#include "suite/tool_texts.hpp"
#include "suite/tool_timeout.hpp"
#include "caserun/platform/process/exchange.hpp"
#include "caserun/capture.hpp"
#include "caserun/failure.hpp"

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

// "1234, 5678".
std::string id_list(const std::vector<std::uint64_t>& ids) {
    std::string list;
    for (const std::uint64_t id : ids) list += (list.empty() ? "" : ", ") + std::to_string(id);
    return list;
}

[[noreturn]] void fail_deadline(std::chrono::seconds limit, caserun::platform::Exchange& run) {
    std::string message = "vorn plugin-session-start did not finish within " + std::to_string(limit.count()) + " s; ";
    message += run.still_running.empty()
                   ? "it and every process it started were ended"
                   : "it was ended, but processes it started could not be ended and are still running: " +
                         id_list(run.still_running);
    message += "; stdout:\n";
    caserun::fail(ToolTexts(run.stdout_bytes, run.stderr_bytes).quote_both(message, "\nstderr:\n"));
}

}  // namespace

HookPieces run_hook_pieces(const HookCommand& command) {
    caserun::platform::ExchangeLimits limits;
    limits.exit_grace = kOutputGrace;
    const std::optional<std::chrono::seconds> limit = tool_timeout().limit;
    if (limit) limits.deadline = deadline_after(*limit, Clock::now());

    auto exchanged = caserun::platform::run_command(command, limits);
    if (!exchanged) caserun::fail("failed to run vorn plugin-session-start: " + caserun::platform::debug_string(exchanged.error()));
    caserun::platform::Exchange& run = exchanged.value();

    // Said before any verdict, and into the case's own output: the verdict stays what it is.
    if (run.left_running > 0 && run.still_running.empty()) {
        caserun::write_captured_or_stderr({"note: vorn plugin-session-start left ", std::to_string(run.left_running),
                                          " processes running; they were ended\n"});
    } else if (run.left_running > 0) {
        caserun::write_captured_or_stderr({"note: vorn plugin-session-start left ", std::to_string(run.left_running),
                                          " processes running; ", std::to_string(run.still_running.size()),
                                          " could not be ended and are still running: ", id_list(run.still_running),
                                          "\n"});
    }
    if (run.end == caserun::platform::ExchangeEnd::HelperRefused) {
        caserun::fail("failed to spawn thread: " + caserun::platform::debug_string(*run.helper_error));
    }
    if (run.end == caserun::platform::ExchangeEnd::DeadlinePassed) fail_deadline(*limit, run);
    if (run.end == caserun::platform::ExchangeEnd::OutputHeld) {
        caserun::fail(std::string("vorn plugin-session-start exited, but a process it started still holds its ") +
                     (run.stdout_held ? "standard output" : "standard error") + " open");
    }
    // An absence check must never pass on output that was never seen.
    for (const auto& [error, which] : {std::pair{&run.stdout_error, "standard output"},
                                       std::pair{&run.stderr_error, "standard error"}}) {
        if (*error) {
            caserun::fail(std::string("failed to read the ") + which + " of vorn plugin-session-start: " +
                         caserun::platform::debug_string(**error));
        }
    }
    return HookPieces{run.status, std::move(run.stdout_bytes), std::move(run.stderr_bytes)};
}

HookOutput run_hook(const HookCommand& command) {
    HookPieces run = run_hook_pieces(command);
    // One stream after the other, so that only one chunk at a time is held twice.
    std::string out_bytes = run.stdout_bytes.take();
    return HookOutput{run.status, std::move(out_bytes), run.stderr_bytes.take()};
}

}  // namespace suite
