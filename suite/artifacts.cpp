// The files of a kept run: the event the tool was sent, and its outputs and status.
#include "suite/artifacts.hpp"

#include <string>
#include <utility>

namespace suite {

void record_sent(IsolatedHome& home, std::string_view stdin_bytes) { home.record("event.json", std::string(stdin_bytes)); }

void record_got(IsolatedHome& home, HookOutput output) {
    if (!home.keeps()) return;
    home.record("stdout", std::move(output.stdout_bytes));
    home.record("stderr", std::move(output.stderr_bytes));
    home.record("exit_status", caserun::platform::debug_string(output.status) + "\n");
}

}  // namespace suite
