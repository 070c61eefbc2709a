// The four hook cases written by hand on GoogleTest with the plain spawn/feed/drain/wait helper:
// the peer the whole suite is compared with. The tool is CASERUN_BIN_EXE_vorn. With
// BENCH_THREAD_PER_CASE set, each case body runs on a thread of its own, named after the case,
// with a 2 MiB stack, as the suite's runner must run it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "bench/support/case_thread.hpp"
#include "bench/support/live_instance.hpp"
#include "bench/support/plain_run.hpp"

namespace {

// The two payloads below spell this id out by hand, so a change here must be repeated in them; the
// clear case builds its payload from the constant.
constexpr const char* kSession = "00000000-0000-4000-8000-000000000000";
constexpr const char* kCleanStartup = R"({"source":"startup","session_id":"00000000-0000-4000-8000-000000000000"})";
constexpr const char* kWrapperStartup =
    R"({"source":"startup","agent_type":"quenna","session_id":"00000000-0000-4000-8000-000000000000"})";

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// A private home with the process's own ZAV_HOME pointing at it while the case runs.
class HookCase : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("ZAV_HOME");
        // Copied at once, because the setenv that follows may invalidate the pointer getenv
        // returned. An unset variable leaves previous_ empty, which tells TearDown to unset it
        // rather than restore an empty string.
        if (old) previous_ = old;
        ::setenv("ZAV_HOME", home_.path().c_str(), 1);
    }
    void TearDown() override {
        if (previous_) ::setenv("ZAV_HOME", previous_->c_str(), 1);
        else ::unsetenv("ZAV_HOME");
    }

    bench::PlainOutput run_vorn(const std::string& payload, bench::EnvChanges extra = {}) {
        const char* vorn = std::getenv("CASERUN_BIN_EXE_vorn");
        bench::EnvChanges env = {{"ZAV_HOME", home_.path()},     {"HOME", home_.path()},
                                 {"USERPROFILE", home_.path()},  {"VORN_HANDOFF_CHILD", std::nullopt},
                                 {"ZAV_TRAMPOLINE_GUARD", std::nullopt}, {"VORN_ECHO_COMMUNE", std::nullopt},
                                 {"VORN_SKIP_RESUME", std::nullopt},     {"CLAUDE_CODE_TEAM_NAME", std::nullopt}};
        for (auto& change : extra) {
            // Dropping the default first keeps one entry per name: {"VORN_HANDOFF_CHILD", "1"}
            // replaces the nullopt entry instead of following it.
            std::erase_if(env, [&](const auto& c) { return c.first == change.first; });
            env.push_back(std::move(change));
        }
        return bench::plain_run({vorn ? vorn : "vorn", "plugin-session-start"}, env, payload);
    }

    // GoogleTest builds a new fixture for each test, so every case gets its own folder, which
    // outlives TearDown.
    bench::TempDir home_;
    std::optional<std::string> previous_;
};

void expect_silent(const bench::PlainOutput& reply) {
    EXPECT_FALSE(contains(reply.out, "<zav-live-auto-pick>")) << reply.out;
    EXPECT_FALSE(contains(reply.err, "auto-pick")) << reply.err;
}

TEST_F(HookCase, emits_auto_pick_on_clean_startup) {
    // A failed ASSERT returns from this lambda only, which is enough because the whole case body
    // is inside it.
    bench::run_case_body("emits_auto_pick_on_clean_startup", [&] {
        const auto reply = run_vorn(kCleanStartup);
        ASSERT_EQ(reply.exit_code, 0) << reply.err;
        std::string line;
        for (std::size_t at = 0; at < reply.out.size();) {
            const auto end = reply.out.find('\n', at);
            // On a last line without a newline, end is npos and substr clamps the huge length to
            // what remains. With "ab\ncd" the candidates are "ab" (at 0, end 2), then "cd" (at 3).
            std::string candidate = reply.out.substr(at, end - at);
            if (contains(candidate, "hookSpecificOutput") && contains(candidate, "zav-live-auto-pick")) {
                line = candidate;
                break;
            }
            // Without this break, npos + 1 would wrap to 0 and the scan would start over forever.
            if (end == std::string::npos) break;
            at = end + 1;
        }
        // Empty can only mean no match, since a matching line holds both markers.
        ASSERT_FALSE(line.empty()) << reply.out << reply.err;
        EXPECT_TRUE(contains(line, R"("hookEventName":"SessionStart")")) << line;
        EXPECT_TRUE(contains(line, "<zav-live-auto-pick>")) << line;
    });
}

TEST_F(HookCase, rejects_quenna_wrapper_agent_type) {
    bench::run_case_body("rejects_quenna_wrapper_agent_type", [&] { expect_silent(run_vorn(kWrapperStartup)); });
}

TEST_F(HookCase, rejects_silently_when_handoff_child) {
    bench::run_case_body("rejects_silently_when_handoff_child",
                  [&] { expect_silent(run_vorn(kCleanStartup, {{"VORN_HANDOFF_CHILD", "1"}})); });
}

TEST_F(HookCase, coexists_with_velorance_reorientation_on_clear) {
    bench::run_case_body("coexists_with_velorance_reorientation_on_clear", [&] {
        // Must come before run_vorn, which passes this same folder to the tool as its home.
        bench::write_live_instance(home_.path(), "phase33-test-clear", kSession);
        const std::string payload = std::string(R"({"source":"clear","session_id":")") + kSession + R"("})";
        // The guard replaces its nullopt default while VORN_SESSION_ID, which has none, is simply
        // added: eight defaults become nine entries.
        expect_silent(run_vorn(payload, {{"VORN_SESSION_ID", kSession}, {"ZAV_TRAMPOLINE_GUARD", "1"}}));
    });
}

}  // namespace
