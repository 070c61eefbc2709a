// The configured `vorn plugin-session-start` command, from the located tool to the case's event.
#include "suite/hook_command.hpp"
#include "suite/locate_tool.hpp"
#include "caserun/failure.hpp"

namespace suite {

namespace {

// The tool, or the end of the case: the one place where locating it fails.
LocatedTool located_or_fail(std::string_view tool_name) {
    auto located = locate_tool(tool_name);
    if (const auto* unset = std::get_if<ToolUnset>(&located)) caserun::fail(unset_message(*unset));
    if (const auto* error = std::get_if<LocateError>(&located)) {
        caserun::fail(std::string(tool_name) + " binary must be built: " + debug_string(*error));
    }
    return std::get<LocatedTool>(std::move(located));
}

}  // namespace

HookCommand build_hook_command(std::string_view home) {
    LocatedTool tool = located_or_fail("vorn");
    HookCommand command(std::move(tool.program), std::move(tool.args));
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

HookCommand build_hook_command(std::string_view home, const HookRequest& request) {
    HookCommand command = build_hook_command(home);
    for (const auto& [name, value] : request.variables) command.set_env(name, value);
    command.set_stdin(request.event);
    return command;
}

}  // namespace suite
