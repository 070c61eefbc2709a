// vorn: the stand-in tool's entry, dispatching its one subcommand.
#include <iostream>
#include <iterator>
#include <string>
#include <variant>

#include "tool/vorn/session_start.hpp"
#include "caserun/platform/console/console.hpp"
#include "caserun/platform/system/environment.hpp"

namespace {

constexpr std::string_view kUsage =
    "Usage: vorn <subcommand>\n"
    "\n"
    "Subcommands:\n"
    "  plugin-session-start  Answer the host's SessionStart hook; reads the event JSON on standard input\n"
    "\n"
    "Options:\n"
    "  -h, --help            Print this help\n";

// Returns the exit code for `main` to pass on; 2 keeps a wrong command line apart from the 1 used
// for a bad event.
int usage_error(const std::string& message) {
    (void)caserun::platform::write_stderr("vorn: " + message + "\n\n" + std::string(kUsage));
    return 2;
}

int plugin_session_start() {
    std::cin >> std::noskipws;
    // Reads up to end of file, so the caller must close its end of the pipe before any answer
    // appears.
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    auto parsed = vorn::parse_event(input);
    // The string alternative carries the error message. Once this branch has returned, the
    // `std::get` below is sure to find an event.
    if (auto* problem = std::get_if<std::string>(&parsed)) {
        (void)caserun::platform::write_stderr("vorn plugin-session-start: " + *problem + "\n");
        return 1;
    }
    // Only the exact value "1" turns the handoff flag on; unset or "0" leaves it off.
    const vorn::HookSettings settings{caserun::platform::get_env("VORN_HANDOFF_CHILD") == "1", caserun::platform::get_env("ZAV_HOME")};
    const std::string reply = vorn::session_start_reply(std::get<vorn::HookEvent>(parsed), settings);
    // An empty reply is a valid answer: nothing is written and the exit code is 0. A failed write
    // gives 1.
    if (!reply.empty() && !caserun::platform::write_stdout(reply)) return 1;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before `argv[1]` is used, which is a null pointer when no argument was given.
    if (argc < 2) return usage_error("missing subcommand");
    const std::string_view command = argv[1];
    // Help is tested before the argument count, so `--help extra` also succeeds.
    if (command == "-h" || command == "--help") {
        (void)caserun::platform::write_stdout(kUsage);
        return 0;
    }
    // The name is checked before the count, so `foo bar` is reported as an unknown subcommand.
    if (command != "plugin-session-start") return usage_error("unknown subcommand `" + std::string(command) + "`");
    if (argc > 2) return usage_error("plugin-session-start takes no arguments");
    return plugin_session_start();
}
