// The floor of the suite's work: the four tool runs, each with a fresh temporary directory as its
// home, spawned, fed, drained and waited for in a bare loop. The tool is CASERUN_BIN_EXE_vorn.
// With BENCH_THREAD_PER_CASE set, each run is made on a thread of its own, as the suite's runner
// runs each case.
#include <cstdlib>
#include <string>

#include "bench/support/case_thread.hpp"
#include "bench/support/live_instance.hpp"
#include "bench/support/plain_run.hpp"

namespace {
constexpr const char* kSession = "00000000-0000-4000-8000-000000000000";
}

int main() {
    const char* vorn = std::getenv("CASERUN_BIN_EXE_vorn");
    const std::string startup = R"({"source":"startup","session_id":"00000000-0000-4000-8000-000000000000"})";
    const std::string wrapper =
        R"({"source":"startup","agent_type":"quenna","session_id":"00000000-0000-4000-8000-000000000000"})";
    const std::string clear = R"({"source":"clear","session_id":"00000000-0000-4000-8000-000000000000"})";
    struct Run {
        const char* name;
        const std::string& payload;
        bench::EnvChanges extra;
        bool live_instance;
    };
    const Run runs[] = {{"emits_auto_pick_on_clean_startup", startup, {}, false},
                        {"rejects_quenna_wrapper_agent_type", wrapper, {}, false},
                        {"rejects_silently_when_handoff_child", startup, {{"VORN_HANDOFF_CHILD", "1"}}, false},
                        {"coexists_with_velorance_reorientation_on_clear", clear,
                         {{"VORN_SESSION_ID", kSession}, {"ZAV_TRAMPOLINE_GUARD", "1"}}, true}};
    int failures = 0;
    for (const Run& run : runs) {
        bench::run_case_body(run.name, [&] {
            bench::TempDir home;
            if (run.live_instance) bench::write_live_instance(home.path(), "phase33-test-clear", kSession);
            bench::EnvChanges env = {{"ZAV_HOME", home.path()}, {"HOME", home.path()}, {"USERPROFILE", home.path()}};
            env.insert(env.end(), run.extra.begin(), run.extra.end());
            const auto reply = bench::plain_run({vorn ? vorn : "vorn", "plugin-session-start"}, env, run.payload);
            if (reply.exit_code != 0) ++failures;
        });
    }
    return failures == 0 ? 0 : 1;
}
