// The configured `vorn plugin-session-start` command, from the located tool to the case's event.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "caserun/platform/process/command.hpp"

namespace suite {

// The configured command of one run: the platform's command, built by its methods (arg, set_env,
// remove_env, set_stdin), from locating the tool to starting it.
using HookCommand = caserun::platform::Command;

// What a case gives the tool besides its home: its own variables, set in this order after the
// builder's changes (so a name the builder removed comes back with the case's value), and the
// event on standard input.
struct HookRequest {
    std::vector<std::pair<std::string_view, std::string_view>> variables;
    std::string event;
};

// The command, built here and nowhere else: locates `vorn` (ending the case with unset_message,
// or with "vorn binary must be built: <LocateError>" when the candidate is no regular file),
// appends plugin-session-start, sets ZAV_HOME, HOME and USERPROFILE to the home, and removes
// VORN_HANDOFF_CHILD, ZAV_TRAMPOLINE_GUARD, VORN_ECHO_COMMUNE, VORN_SKIP_RESUME and
// CLAUDE_CODE_TEAM_NAME; then, given a request, the case's variables and its event.
HookCommand build_hook_command(std::string_view home);
HookCommand build_hook_command(std::string_view home, const HookRequest& request);

}  // namespace suite
