// The configured `vorn plugin-session-start` command.
#include "suite/hook.hpp"
#include "caserun/failure.hpp"

namespace suite {

HookCommand build_hook_command(std::string_view home) {
    auto located = locate_tool("vorn");
    if (auto* error = std::get_if<LocateError>(&located)) caserun::fail("vorn binary must be built: " + debug_string(*error));
    HookCommand command = std::move(std::get<caserun::platform::Command>(located));
    command.arg("plugin-session-start")
        .set_env("ZAV_HOME", home)
        .set_env("HOME", home)
        .set_env("USERPROFILE", home)
        .remove_env("VORN_HANDOFF_CHILD")
        .remove_env("ZAV_TRAMPOLINE_GUARD")
        .remove_env("VORN_ECHO_COMMUNE")
        .remove_env("VORN_SKIP_RESUME")
        .remove_env("CLAUDE_CODE_TEAM_NAME");
    return command;
}

}  // namespace suite
