// The ground of a case: the lock, the home, the kept run and the ZAV_HOME guard; the run of the tool.
#include "suite/case_ground.hpp"

#include <utility>

#include "suite/unwrap.hpp"
#include "caserun/platform/cleanup/interrupt.hpp"
#include "caserun/platform/text/text.hpp"

namespace suite {

namespace {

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
    HookOutput output;
    {
        const HookCommand command = build_hook_command(home.path(), request);
        record_sent(home, *command.stdin_bytes);
        Checkpoint before_run;
        output = run_hook(command);
    }
    // Copied only when the home would be kept.
    if (home.keeps()) record_got(home, output);
    Reply reply{output.status, {}, {}};
    reply.stdout_text = caserun::platform::to_text_lossy(std::move(output.stdout_bytes));
    reply.stderr_text = caserun::platform::to_text_lossy(std::move(output.stderr_bytes));
    return reply;
}

}  // namespace suite
