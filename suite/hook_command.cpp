// The hook command: its builder methods and the configured `vorn plugin-session-start` command.
#include "suite/hook.hpp"
#include "runner/failure.hpp"

namespace suite {

HookCommand& HookCommand::arg(std::string value) {
    args.push_back(std::move(value));
    return *this;
}

HookCommand& HookCommand::set_env(std::string_view name, std::string_view value) {
    // Erase first so that the latest spelling of a name is the one the child sees.
    env_changes.erase(std::string(name));
    env_changes.emplace(std::string(name), std::string(value));
    return *this;
}

HookCommand& HookCommand::remove_env(std::string_view name) {
    env_changes.erase(std::string(name));
    env_changes.emplace(std::string(name), std::nullopt);
    return *this;
}

HookCommand& HookCommand::set_stdin(std::string_view payload) {
    stdin_bytes = std::string(payload);
    return *this;
}

HookCommand& HookCommand::set_stdin(std::string&& payload) {
    stdin_bytes = std::move(payload);
    return *this;
}

HookCommand build_hook_command(std::string_view home) {
    auto located = locate_tool("vorn");
    if (auto* error = std::get_if<LocateError>(&located)) runner::fail("vorn binary must be built: " + debug_string(*error));
    auto& tool = std::get<LocatedTool>(located);

    HookCommand command;
    command.program = std::move(tool.program);
    command.args = std::move(tool.args);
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
