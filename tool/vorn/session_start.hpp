// The plugin-session-start hook: reading the host's event and forming the reply.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vorn {

// The fields of the SessionStart event the hook looks at.
struct HookEvent {
    std::string source;
    std::string session_id;
    std::optional<std::string> agent_type;
};

// The event, or a message saying what is wrong with the input.
std::variant<HookEvent, std::string> parse_event(std::string_view input);

// What the hook knows of its surroundings.
struct HookSettings {
    bool handoff_child = false;            // VORN_HANDOFF_CHILD is "1"
    std::optional<std::string> zav_home;   // ZAV_HOME
};

// Everything the hook prints on standard output for the event ("" when it stays silent).
std::string session_start_reply(const HookEvent& event, const HookSettings& settings);

}  // namespace vorn
