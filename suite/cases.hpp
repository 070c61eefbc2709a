// The four hook cases and the reply-line search they share.
#pragma once

#include <string>
#include <string_view>

namespace suite {

inline constexpr std::string_view SESSION_UUID = "00000000-0000-4000-8000-000000000000";

// The first stdout line holding both "hookSpecificOutput" and "zav-live-auto-pick" (without its
// line feed and a carriage return before it); ends the case when there is none.
std::string find_auto_pick_line(std::string_view stdout_text, std::string_view stderr_text);

void emits_auto_pick_on_clean_startup();
void rejects_quenna_wrapper_agent_type();
void rejects_silently_when_handoff_child();
void coexists_with_velorance_reorientation_on_clear();

}  // namespace suite
