// run_hook on the stand-in vorn against a bare spawn, feed, drain and wait of the same command.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/environment.hpp"
#include "platform/files.hpp"
#include "suite/cases.hpp"
#include "suite/fixture.hpp"
#include "suite/hook.hpp"

namespace {

const std::string kPayload = R"({"source":"startup","session_id":")" + std::string(suite::SESSION_UUID) + R"("})";

std::string read_all(platform::PipeEnd& pipe) {
    std::string bytes;
    char buffer[4096];
    while (auto got = pipe.read(buffer)) {
        if (got.value() == 0) break;
        bytes.append(buffer, got.value());
    }
    return bytes;
}

void BM_RunHookOnVorn(benchmark::State& state) {
    (void)platform::set_env("CASERUN_BIN_EXE_vorn", VORN_EXE);
    auto home = suite::IsolatedHome::create();
    for (auto _ : state) {
        auto command = suite::build_hook_command(home.value().path());
        command.set_stdin(kPayload);
        auto output = suite::run_hook(command);
        if (!output || !output.value().status.success()) state.SkipWithError("vorn failed");
        benchmark::DoNotOptimize(output);
    }
}
BENCHMARK(BM_RunHookOnVorn)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the same child, environment and payload with no threads around it. Its outputs fit
// in a pipe buffer, so draining them one after the other cannot block.
void BM_PlainSpawnFeedDrainWait(benchmark::State& state) {
    auto home = suite::IsolatedHome::create();
    const std::string path = home.value().path();
    platform::SpawnRequest request{VORN_EXE, {"plugin-session-start"},
                                   {{"ZAV_HOME", path}, {"HOME", path}, {"USERPROFILE", path}}};
    for (auto _ : state) {
        auto child = std::move(platform::spawn(request).value());
        (void)child.stdin_pipe.write_all(kPayload);
        child.stdin_pipe.close();
        benchmark::DoNotOptimize(read_all(child.stdout_pipe));
        benchmark::DoNotOptimize(read_all(child.stderr_pipe));
        if (!child.wait().value().success()) state.SkipWithError("vorn failed");
    }
}
BENCHMARK(BM_PlainSpawnFeedDrainWait)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
