// The command's builder methods.
#include "caserun/platform/process/command.hpp"

namespace caserun::platform {

Command& Command::arg(std::string value) {
    args.push_back(std::move(value));
    return *this;
}

Command& Command::set_env(std::string_view name, std::string_view value) {
    // Erased first, so that the latest spelling of a name is the one the child sees.
    env_changes.erase(std::string(name));
    env_changes.emplace(std::string(name), std::string(value));
    return *this;
}

Command& Command::remove_env(std::string_view name) {
    env_changes.erase(std::string(name));
    env_changes.emplace(std::string(name), std::nullopt);
    return *this;
}

Command& Command::set_stdin(std::string_view payload) {
    stdin_bytes = std::string(payload);
    return *this;
}

Command& Command::set_stdin(std::string&& payload) {
    stdin_bytes = std::move(payload);
    return *this;
}

}  // namespace caserun::platform
