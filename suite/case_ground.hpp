// The ground every case stands on, and the one run of the tool a case makes on it.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "suite/artifacts.hpp"
#include "suite/env_lock.hpp"
#include "suite/hook_command.hpp"
#include "suite/isolated_home.hpp"
#include "suite/scoped_env_var.hpp"
#include "suite/tool_texts.hpp"

namespace suite {

// Once an interrupt's clean-up has begun, a case goes no further than this point (the interrupt
// ends the process): nothing is made or written after the clean-up, and no verdict is reached.
struct Checkpoint {
    Checkpoint();
};

// The same when it ends: a case the interrupt cut short (its tool ended by the clean-up, its
// start refused) reaches no verdict, failed or passed; the interrupt ends the process instead.
struct LastCheckpoint {
    LastCheckpoint() = default;
    LastCheckpoint(const LastCheckpoint&) = delete;
    LastCheckpoint& operator=(const LastCheckpoint&) = delete;
    ~LastCheckpoint();
};

// The tool's reply as the checks see it: the status and both outputs as text, from which a
// failing check makes its message in place.
struct Reply {
    ExitStatus status;
    ToolTexts texts;
};

// Made in the order of its members, undone in the reverse order, on success and failure alike:
// ENV_LOCK taken, the isolated home made (and its run kept should the case fail), the suite's own
// ZAV_HOME pointed at the home. Once an interrupt's clean-up has begun, the case goes no further
// and reaches no verdict (the checkpoints): a home refused then is no failure of the case either.
struct CaseGround {
    explicit CaseGround(std::string_view case_name);
    CaseGround(const CaseGround&) = delete;
    CaseGround& operator=(const CaseGround&) = delete;

    // Runs the hook command for the home and the request to its end, recording what it sent and got
    // for the kept run; the command ends here, before the checks.
    Reply run_tool(const HookRequest& request);

    // Makes files in the home through IsolatedHome::fill; when an interrupt's removal of the home
    // has begun, the case goes no further.
    void fill_home(const std::function<void()>& make);

    std::lock_guard<std::mutex> lock;
    Checkpoint after_lock;
    IsolatedHome home;
    Checkpoint after_home;
    ScopedEnvVar zav_home;
    LastCheckpoint before_verdict;
};

}  // namespace suite
