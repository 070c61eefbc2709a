// Running the hook command: the command-line kit's run of it, within the run's bound, and a run
// that outlasts the bound ended in the words of the tool it ran.
#include <chrono>
#include <string>
#include <vector>

#include "suite/run_hook.hpp"
#include "suite/tool_texts.hpp"
#include "suite/tool_timeout.hpp"
#include "caserun/cli.hpp"
#include "caserun/failure.hpp"
#include "caserun/platform/text/text.hpp"

namespace suite {

namespace {

// "1234, 5678".
std::string id_list(const std::vector<std::uint64_t>& ids) {
    std::string list;
    for (const std::uint64_t id : ids) list += (list.empty() ? "" : ", ") + std::to_string(id);
    return list;
}

[[noreturn]] void fail_deadline(std::chrono::seconds limit, caserun::RunPieces& run) {
    std::string message = "vorn plugin-session-start did not finish within " + std::to_string(limit.count()) + " s; ";
    message += run.still_running.empty()
                   ? "it and every process it started were ended"
                   : "it was ended, but processes it started could not be ended and are still running: " +
                         id_list(run.still_running);
    message += "; stdout:\n";
    caserun::fail(ToolTexts(run.out, run.err).quote_both(message, "\nstderr:\n"));
}

}  // namespace

HookPieces run_hook_pieces(const HookCommand& command) {
    caserun::Run run(command);
    run.label("vorn plugin-session-start");
    const std::optional<std::chrono::seconds> limit = tool_timeout().limit;
    if (limit) run.time_limit(*limit);
    caserun::RunPieces pieces = caserun::run_pieces(run);
    if (pieces.timed_out) fail_deadline(*limit, pieces);
    return HookPieces{pieces.status(), std::move(pieces.out), std::move(pieces.err)};
}

HookOutput run_hook(const HookCommand& command) {
    HookPieces run = run_hook_pieces(command);
    // One stream after the other, so that only one chunk at a time is held twice.
    std::string out_bytes = run.stdout_bytes.take();
    return HookOutput{run.status, std::move(out_bytes), run.stderr_bytes.take()};
}

}  // namespace suite
