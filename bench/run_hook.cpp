// One tool run: run_hook (the child in a tree of its own, fed and drained within the run's
// bounds) against the plain helper that feeds and drains from the calling thread with one poll
// loop and nothing more, the same child,
// environment and payload, measured in turn within this process. Prints the median of the
// pairwise ratios ("-n N" pairs of 20 runs each, 15 by default).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/support/plain_run.hpp"
#include "bench/support/whole_process.hpp"
#include "caserun/platform/system/environment.hpp"
#include "suite/cases.hpp"
#include "suite/run_hook.hpp"

namespace {

constexpr int kRunsPerSample = 20;
const std::string kPayload = R"({"source":"startup","session_id":")" + std::string(suite::SESSION_UUID) + R"("})";

template <class Work>
double per_run_ms(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRunsPerSample; ++i) work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
           kRunsPerSample;
}

}  // namespace

int main(int argc, char** argv) {
    (void)caserun::platform::set_env("CASERUN_BIN_EXE_vorn", VORN_EXE);
    bench::TempDir home;
    auto command = suite::build_hook_command(home.path());
    command.set_stdin(kPayload);
    const bench::EnvChanges env{{"ZAV_HOME", home.path()}, {"HOME", home.path()}, {"USERPROFILE", home.path()}};

    auto threaded = [&] {
        const suite::HookOutput output = suite::run_hook(command);
        if (!output.status.success()) std::abort();
    };
    auto plain = [&] {
        if (bench::plain_run({VORN_EXE, "plugin-session-start"}, env, kPayload).exit_code != 0) std::abort();
    };

    threaded();
    plain();
    std::vector<double> hook_ms, plain_ms, ratios;
    const int runs = bench::runs_from_args(argc, argv, 15);
    for (int i = 0; i < runs; ++i) {
        hook_ms.push_back(per_run_ms(threaded));
        plain_ms.push_back(per_run_ms(plain));
        ratios.push_back(hook_ms.back() / plain_ms.back());
    }
    std::printf("run_hook against the plain poll loop on the stand-in vorn, %d pairs of %d runs\n", runs,
                kRunsPerSample);
    bench::print_row("run_hook ms per run", hook_ms);
    bench::print_row("plain ms per run", plain_ms);
    bench::print_row("run_hook/plain", ratios);
    std::printf("ratio run_hook/plain poll loop (median of pairs): %.3f\n", bench::median(ratios));
    return 0;
}
