// The SessionStart hook: the auto-pick reply on a clean start-up, reorientation on clear.
#include "tool/vorn/session_start.hpp"

#include <nlohmann/json.hpp>

#include "tool/vorn/live_instances.hpp"

namespace vorn {

namespace {

// A startup event with this agent type gets no reply.
constexpr std::string_view kWrapperAgentType = "quenna";

// Nullopt alone is not an error; the caller has to look at `problem`. A null value counts as
// missing, so {"source":null} is reported as lacking the field, while a value of the wrong type is
// an error even for an optional field.
std::optional<std::string> string_field(const nlohmann::json& event, const char* key, bool required,
                                        std::string& problem) {
    auto it = event.find(key);
    if (it == event.end() || it->is_null()) {
        if (required) problem = std::string("hook input lacks the field `") + key + "`";
        return std::nullopt;
    }
    if (!it->is_string()) {
        problem = std::string("hook input field `") + key + "` must be a string";
        return std::nullopt;
    }
    return it->get<std::string>();
}

// Attribute values are ids read from files: keep them from breaking the tag open.
std::string attribute(std::string_view value) {
    // Works one character at a time, so the ampersands it adds are not escaped again: a"b becomes
    // a&quot;b.
    std::string out;
    for (char c : value) {
        switch (c) {
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string auto_pick_reply(const HookEvent& event) {
    // The ordered variant keeps insertion order, so hookEventName is printed first; the plain json
    // type would sort additionalContext ahead of it.
    nlohmann::ordered_json reply;
    reply["hookSpecificOutput"]["hookEventName"] = "SessionStart";
    reply["hookSpecificOutput"]["additionalContext"] =
        "<zav-live-auto-pick>Session " + event.session_id +
        " may pick up a live vorn instance of this home on its own; no instance is attached yet."
        "</zav-live-auto-pick>";
    // Indent -1 prints everything on one line, and a newline inside the session id is escaped, so
    // the one added here is the only real line break. The replace handler substitutes invalid
    // UTF-8 where the default would throw.
    return reply.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

// Builds one block for each matching instance, in the order of the scan. With no match the result
// is empty, which the caller treats as silence.
std::string reorientation(const HookEvent& event, const std::string& home) {
    std::string out;
    for (const auto& instance : live_instances_for_session(home, event.session_id)) {
        out += "<velorance-reorientation vorn_id=\"" + attribute(instance.vorn_id) + "\" session_id=\"" +
               attribute(event.session_id) + "\">\n";
        out += "The conversation was cleared; live vorn instance " + instance.vorn_id + " (pid " +
               std::to_string(instance.pid) + ", mode " + instance.mode + ") is still attached to this session.\n";
        out += "</velorance-reorientation>\n";
    }
    return out;
}

}  // namespace

std::variant<HookEvent, std::string> parse_event(std::string_view input) {
    auto parsed = nlohmann::json::parse(input, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) return std::string("hook input is not valid JSON");
    if (!parsed.is_object()) return std::string("hook input must be a JSON object");

    std::string problem;
    HookEvent event;
    auto source = string_field(parsed, "source", true, problem);
    // Later fields are read only while `problem` is empty, so the first fault is the one reported:
    // {"source":5} complains about `source`, not about the missing `session_id`.
    auto session = problem.empty() ? string_field(parsed, "session_id", true, problem) : std::nullopt;
    auto agent = problem.empty() ? string_field(parsed, "agent_type", false, problem) : std::nullopt;
    if (!problem.empty()) return problem;
    // An empty `problem` guarantees that both required fields hold a value, which makes these
    // dereferences valid. The agent type may still be empty.
    event.source = std::move(*source);
    event.session_id = std::move(*session);
    event.agent_type = std::move(agent);
    return event;
}

// The order of the checks matters: the handoff flag silences even a clear event, and the agent
// type is looked at only for startup. Any other source gets an empty reply.
std::string session_start_reply(const HookEvent& event, const HookSettings& settings) {
    if (settings.handoff_child) return {};
    // Without a home there is nothing to scan, so a clear event stays silent.
    if (event.source == "clear") return settings.zav_home ? reorientation(event, *settings.zav_home) : std::string();
    if (event.source != "startup") return {};
    // An absent agent type compares unequal to the constant, so an ordinary session goes on to the
    // auto-pick reply.
    if (event.agent_type == kWrapperAgentType) return {};
    return auto_pick_reply(event);
}

}  // namespace vorn
