// The road from a command to its exchange, the same on every platform.
#include "caserun/platform/process/exchange.hpp"

#include "caserun/platform/console/foreground.hpp"

namespace caserun::platform {

Result<Exchange> run_command(const Command& command, const ExchangeLimits& limits) {
    // A child that takes the terminal's foreground gets the user's Ctrl-C alone: afterwards the
    // foreground comes back, and such a Ctrl-C interrupts this process too.
    ForegroundWatch foreground = ForegroundWatch::before_child();
    auto spawned = spawn(command);
    if (!spawned) return spawned.error();
    Child child = std::move(spawned).value();
    std::optional<std::string_view> input;
    if (command.stdin_bytes) input = *command.stdin_bytes;
    auto exchanged = run_exchange(child, input, limits);
    if (exchanged) foreground.after_child(exchanged.value().status);
    return exchanged;
}

}  // namespace caserun::platform
