// The ground of a case: the lock, the home, the kept run and the ZAV_HOME guard; the run of the tool.
#include "suite/case_ground.hpp"

#include <utility>

#include "suite/unwrap.hpp"
#include "caserun/platform/cleanup/interrupt.hpp"

namespace suite {

namespace {

std::string joined(const caserun::platform::ChunkedBytes& bytes) {
    std::string all;
    all.reserve(bytes.size());
    bytes.each([&](std::string_view chunk) { all.append(chunk); });
    return all;
}

IsolatedHome make_home(std::string_view case_name) {
    auto home = IsolatedHome::create(home_names(), case_name);
    if (!home && home.error().kind == caserun::platform::ErrorKind::Interrupted) caserun::platform::wait_if_interrupted();
    return unwrap(std::move(home));
}

}  // namespace

Checkpoint::Checkpoint() { caserun::platform::wait_if_interrupted(); }

LastCheckpoint::~LastCheckpoint() { caserun::platform::wait_if_interrupted(); }

CaseGround::CaseGround(std::string_view case_name)
    : lock(ENV_LOCK), home(make_home(case_name)), zav_home(home.path()) {}

void CaseGround::fill_home(const std::function<void()>& make) {
    if (!home.fill(make)) caserun::platform::wait_if_interrupted();
}

Reply CaseGround::run_tool(const HookRequest& request) {
    HookPieces run;
    {
        const HookCommand command = build_hook_command(home.path(), request);
        record_sent(home, *command.stdin_bytes);
        Checkpoint before_run;
        run = run_hook_pieces(command);
    }
    // The bytes as they came, for a home kept should the case fail: copied only when it would be.
    if (home.keeps()) record_got(home, HookOutput{run.status, joined(run.stdout_bytes), joined(run.stderr_bytes)});
    return Reply{run.status, ToolTexts(run.stdout_bytes, run.stderr_bytes)};
}

}  // namespace suite
