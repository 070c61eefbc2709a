// Running the hook command: the command-line kit's run of it, within the run's bound, and a run
// that outlasts the bound ended in the words of the tool it ran.
#include <chrono>
#include <string>
#include <vector>

#include "suite/hook.hpp"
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

[[noreturn]] void fail_deadline(std::chrono::seconds limit, caserun::RunResult&& run) {
    std::string message = "vorn plugin-session-start did not finish within " + std::to_string(limit.count()) + " s; ";
    message += run.still_running.empty()
                   ? "it and every process it started were ended"
                   : "it was ended, but processes it started could not be ended and are still running: " +
                         id_list(run.still_running);
    message += "; stdout:\n";
    message += caserun::platform::to_text_lossy(std::move(run.out));
    message += "\nstderr:\n";
    message += caserun::platform::to_text_lossy(std::move(run.err));
    caserun::fail(std::move(message));
}

}  // namespace

HookOutput run_hook(const HookCommand& command) {
    caserun::Run run(command);
    run.label("vorn plugin-session-start");
    const std::optional<std::chrono::seconds> limit = tool_timeout().limit;
    if (limit) run.time_limit(*limit);
    caserun::RunResult result = caserun::run(run);
    if (result.timed_out) fail_deadline(*limit, std::move(result));
    return HookOutput{result.status(), std::move(result.out), std::move(result.err)};
}

}  // namespace suite
