// The four hook cases: each stands on its ground, runs the tool once with its event and variables,
// and judges the reply.
#include "suite/cases.hpp"

#include <optional>
#include <source_location>
#include <utility>

#include "suite/case_ground.hpp"
#include "suite/live_instance.hpp"
#include "caserun/failure.hpp"

namespace suite {

namespace {

constexpr std::string_view kCleanStartupFields = R"("source":"startup")";
constexpr std::string_view kWrapperStartupFields = R"("source":"startup","agent_type":"quenna")";
constexpr std::string_view kClearFields = R"("source":"clear")";
constexpr std::string_view kLiveInstanceId = "phase33-test-clear";
constexpr std::string_view kAutoPickTag = "<zav-live-auto-pick>";
constexpr std::string_view kTagWord = "zav-live-auto-pick";
constexpr std::string_view kReplyKey = "hookSpecificOutput";
constexpr std::string_view kEventMarker = R"("hookEventName":"SessionStart")";
constexpr std::string_view kStderrWord = "auto-pick";

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The event the tool reads: the given members, then the session id.
std::string session_event(std::string_view fields) {
    return "{" + std::string(fields) + R"(,"session_id":")" + std::string(SESSION_UUID) + R"("})";
}

// The message that a missing reply line ends the clean case with: this, standard output, the
// middle part, standard error.
constexpr std::string_view kNoReplyLine =
    "expected stdout to contain a hookSpecificOutput line with <zav-live-auto-pick>; got stdout:\n";
constexpr std::string_view kNoReplyLineMiddle = "\nstderr:\n";

std::string status_text(const Reply& reply) { return caserun::platform::debug_string(reply.status); }

// The checks every rejecting case makes. Silence proves nothing from a tool that crashed, so an
// abnormal ending fails first; an ordinary non-zero exit is any rejection's right. Then the two
// absence checks, each with its own message. A failing check makes its message from the reply's
// texts in place, using them up: however much the tool printed, it is held once.
void expect_silent(Reply& reply, std::string_view stdout_message, std::string_view stderr_message,
                   std::source_location where = std::source_location::current()) {
    if (reply.status.abnormal()) {
        caserun::fail(std::move(reply.texts).quote_stderr("vorn plugin-session-start ended abnormally: status=" +
                                                          status_text(reply) + " stderr="),
                      where);
    }
    if (contains(reply.texts.stdout_text(), kAutoPickTag))
        caserun::fail(std::move(reply.texts).quote_stdout(stdout_message), where);
    if (contains(reply.texts.stderr_text(), kStderrWord))
        caserun::fail(std::move(reply.texts).quote_stderr(stderr_message), where);
}

// The first stdout line holding both "hookSpecificOutput" and "zav-live-auto-pick", without its
// line feed and a carriage return before it.
std::optional<std::string_view> auto_pick_line(std::string_view stdout_text) {
    std::string_view rest = stdout_text;
    while (!rest.empty()) {
        const auto feed = rest.find('\n');
        std::string_view line = rest.substr(0, feed);
        rest = feed == std::string_view::npos ? std::string_view{} : rest.substr(feed + 1);
        if (feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (contains(line, kReplyKey) && contains(line, kTagWord)) return line;
    }
    return std::nullopt;
}

}  // namespace

std::string find_auto_pick_line(std::string_view stdout_text, std::string_view stderr_text) {
    if (const auto line = auto_pick_line(stdout_text)) return std::string(*line);
    std::string message(kNoReplyLine);
    message += stdout_text;
    message += kNoReplyLineMiddle;
    message += stderr_text;
    caserun::fail(std::move(message));
}

void emits_auto_pick_on_clean_startup() {
    CaseGround ground(__func__);
    Reply reply = ground.run_tool({{}, session_event(kCleanStartupFields)});

    if (!reply.status.success()) {
        caserun::fail(std::move(reply.texts).quote_stderr("vorn plugin-session-start exited non-zero: status=" +
                                                          status_text(reply) + " stderr="));
    }
    const auto line = auto_pick_line(reply.texts.stdout_text());
    if (!line) caserun::fail(std::move(reply.texts).quote_both(kNoReplyLine, kNoReplyLineMiddle));
    if (!contains(*line, kEventMarker))
        caserun::fail("envelope must carry SessionStart hookEventName; got: " + std::string(*line));
    if (!contains(*line, kAutoPickTag))
        caserun::fail("envelope must contain <zav-live-auto-pick> tag; got: " + std::string(*line));
}

void rejects_quenna_wrapper_agent_type() {
    CaseGround ground(__func__);
    Reply reply = ground.run_tool({{}, session_event(kWrapperStartupFields)});

    expect_silent(reply, "quenna-wrapper session must NOT emit <zav-live-auto-pick>; got stdout:\n",
                  "quenna-wrapper rejection must be SILENT on stderr; got stderr:\n");
}

void rejects_silently_when_handoff_child() {
    CaseGround ground(__func__);
    Reply reply = ground.run_tool({{{"VORN_HANDOFF_CHILD", "1"}}, session_event(kCleanStartupFields)});

    expect_silent(reply, "VORN_HANDOFF_CHILD=1 must reject <zav-live-auto-pick> emission; got stdout:\n",
                  "VORN_HANDOFF_CHILD=1 rejection must be SILENT on stderr; got stderr:\n");
}

void coexists_with_velorance_reorientation_on_clear() {
    CaseGround ground(__func__);
    Checkpoint before_instance;
    ground.fill_home([&] { write_live_instance(ground.home.path(), kLiveInstanceId, SESSION_UUID); });
    Reply reply = ground.run_tool(
        {{{"VORN_SESSION_ID", SESSION_UUID}, {"ZAV_TRAMPOLINE_GUARD", "1"}}, session_event(kClearFields)});

    expect_silent(reply,
                  "source=clear must NOT emit <zav-live-auto-pick> (disjointness with reorientation path); got stdout:\n",
                  "source=clear path must be SILENT on auto-pick stderr; got stderr:\n");
}

}  // namespace suite
