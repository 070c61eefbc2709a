// Parallel tool runs through the command-line kit against the floor: W threads sharing N runs of
// a tiny static tool, each run a caserun::run (its tree, its bounds, its result), against the same
// W threads each doing posix_spawn with three pipes, feeding the input, draining both outputs
// with poll and waiting (bench/support/plain_run), and the platform's run_command beside them.
// The three are measured in turn within this process, for 1, 2, 4 and 8 workers; prints the
// median of the pairwise ratios ("-n N" rounds, 15 by default; "-r N" runs a round, 400; "-w N"
// N workers only; "-p floor|kit|platform" makes only that one's runs, for a profiler, and prints
// their time).
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/plain_run.hpp"
#include "bench/support/whole_process.hpp"
#include "caserun/cli.hpp"
#include "caserun/platform/process/exchange.hpp"

namespace {

const std::string kTool = std::string(PEER_DIR) + "/tiny_tool";
const std::string kInput = R"({"source":"startup","session_id":"00000000-0000-4000-8000-000000000000"})";

int option(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
    }
    return fallback;
}

// `workers` threads take runs from one counter until `runs` have been made; the wall time in ms.
double round_ms(int workers, int runs, const std::function<void()>& one_run) {
    std::atomic<int> next{0};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&] {
            while (next.fetch_add(1) < runs) one_run();
        });
    }
    for (auto& thread : threads) thread.join();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = option(argc, argv, "-n", 15);
    const int runs = option(argc, argv, "-r", 400);
    const int only = option(argc, argv, "-w", 0);
    std::string profiled;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-p") == 0) profiled = argv[i + 1];
    }
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    sched_getaffinity(0, sizeof cpus, &cpus);
    std::printf("%d runs of %s a round, %d rounds; %d CPUs allowed; load average %s\n", runs, kTool.c_str(), rounds,
                CPU_COUNT(&cpus), load_average().c_str());

    const std::function<void()> floor_run = [] {
        if (bench::plain_run({kTool}, {}, kInput).exit_code != 0) std::abort();
    };
    const caserun::Run tool = caserun::Run(kTool).stdin_text(kInput);
    const std::function<void()> kit_run = [&] {
        if (!caserun::run(tool).success()) std::abort();
    };
    caserun::platform::Command command(kTool);
    command.set_stdin(kInput);
    const std::function<void()> platform_run_fn = [&] {
        auto done = caserun::platform::run_command(command);
        if (!done || !done.value().status.success()) std::abort();
    };

    if (!profiled.empty()) {
        const std::function<void()>* one_run = profiled == "floor" ? &floor_run : profiled == "kit" ? &kit_run : &platform_run_fn;
        const int workers = only != 0 ? only : 1;
        (void)round_ms(workers, runs / 4, *one_run);
        const double ms = round_ms(workers, runs, *one_run);
        std::printf("%s, %d workers: %.3f ms a round, %.4f ms a run\n", profiled.c_str(), workers, ms, ms * workers / runs);
        return 0;
    }

    for (const int workers : {1, 2, 4, 8}) {
        if (only != 0 && workers != only) continue;
        (void)round_ms(workers, runs / 4, floor_run);  // warm up
        (void)round_ms(workers, runs / 4, kit_run);
        std::vector<double> floor_ms, kit_ms, platform_ms, kit_ratios, platform_ratios, own_ratios;
        for (int i = 0; i < rounds; ++i) {
            floor_ms.push_back(round_ms(workers, runs, floor_run));
            kit_ms.push_back(round_ms(workers, runs, kit_run));
            platform_ms.push_back(round_ms(workers, runs, platform_run_fn));
            kit_ratios.push_back(kit_ms.back() / floor_ms.back());
            platform_ratios.push_back(platform_ms.back() / floor_ms.back());
            own_ratios.push_back(kit_ms.back() / platform_ms.back());
        }
        std::printf("%d workers:\n", workers);
        bench::print_row("floor ms a round", floor_ms);
        bench::print_row("caserun::run ms a round", kit_ms);
        bench::print_row("run_command ms a round", platform_ms);
        bench::print_row("caserun::run/floor", kit_ratios);
        bench::print_row("run_command/floor", platform_ratios);
        bench::print_row("caserun::run/run_command", own_ratios);
        std::printf("ratio caserun::run/floor, %d workers (median of rounds): %.3f (%+.3f ms a run)\n", workers,
                    bench::median(kit_ratios), (bench::median(kit_ms) - bench::median(floor_ms)) * workers / runs);
    }
    std::printf("load average at the end %s\n", load_average().c_str());
    return 0;
}
