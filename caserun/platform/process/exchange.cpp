// The road from a command to its exchange, the same on every platform.
#include "caserun/platform/process/exchange.hpp"

namespace caserun::platform {

Result<Exchange> run_command(const Command& command, const ExchangeLimits& limits) {
    auto spawned = spawn(command);
    if (!spawned) return spawned.error();
    Child child = std::move(spawned).value();
    std::optional<std::string_view> input;
    if (command.stdin_bytes) input = *command.stdin_bytes;
    return run_exchange(child, input, limits);
}

}  // namespace caserun::platform
