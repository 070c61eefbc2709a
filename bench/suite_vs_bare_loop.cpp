// The whole suite against the stand-in vorn, against a bare loop doing the same four tool runs
// with a fresh temporary directory each: on the loop's own thread, then each on a thread of its
// own as the suite's runner must run a case. Prints the medians of the pairwise wall and CPU time
// ratios suite/loop for each ("-n N" pairs, 30 by default; "--idle N" with N unrelated idle
// processes beside).
#include <cstdio>

#include "bench/support/idle_processes.hpp"
#include "bench/support/whole_process.hpp"

int main(int argc, char** argv) {
    const bench::IdleProcesses idle(argc, argv);
    const std::vector<std::pair<std::string, std::string>> env{{"CASERUN_BIN_EXE_vorn", VORN_EXE}};
    const bench::Command suite{{SUITE_EXE}, env};
    const bench::Command loop{{PEER_DIR "/bare_loop"}, env};
    auto threaded_env = env;
    threaded_env.emplace_back("BENCH_THREAD_PER_CASE", "1");
    const bench::Command threaded_loop{{PEER_DIR "/bare_loop"}, threaded_env};
    const int runs = bench::runs_from_args(argc, argv, 30);

    const auto pairs = bench::interleave(suite, 0, loop, 0, runs);
    bench::print_pairs("the suite", "the bare spawn/feed/drain/wait loop", pairs);
    bench::print_ratios("suite/bare loop", pairs);
    std::printf("\n");
    const auto threaded = bench::interleave(suite, 0, threaded_loop, 0, runs);
    bench::print_pairs("the suite", "the bare loop, each run on a thread of its own", threaded);
    bench::print_ratios("suite/bare loop with a thread per run", threaded);
    return 0;
}
