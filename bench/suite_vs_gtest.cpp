// The whole suite against the stand-in vorn, against the same four cases written by hand on
// GoogleTest with a plain spawn/feed/drain/wait helper: run on GoogleTest's own thread, then each
// on a thread of its own as the suite's runner must run a case (a named thread with a 2 MiB
// stack, created and joined). Prints the medians of the pairwise wall and CPU time ratios
// suite/peer for each ("-n N" pairs, 30 by default; "--idle N" with N unrelated idle processes
// beside).
#include <cstdio>

#include "bench/support/idle_processes.hpp"
#include "bench/support/whole_process.hpp"

int main(int argc, char** argv) {
    const bench::IdleProcesses idle(argc, argv);
    const std::vector<std::pair<std::string, std::string>> env{{"CASERUN_BIN_EXE_vorn", VORN_EXE}};
    const bench::Command suite{{SUITE_EXE}, env};
    const bench::Command peer{{PEER_DIR "/gtest_cases"}, env};
    auto threaded_env = env;
    threaded_env.emplace_back("BENCH_THREAD_PER_CASE", "1");
    const bench::Command threaded_peer{{PEER_DIR "/gtest_cases"}, threaded_env};
    const int runs = bench::runs_from_args(argc, argv, 30);

    const auto pairs = bench::interleave(suite, 0, peer, 0, runs);
    bench::print_pairs("the suite", "the four cases on GoogleTest", pairs);
    bench::print_ratios("suite/GoogleTest peer", pairs);
    std::printf("\n");
    const auto threaded = bench::interleave(suite, 0, threaded_peer, 0, runs);
    bench::print_pairs("the suite", "the four cases on GoogleTest, each on a thread of its own", threaded);
    bench::print_ratios("suite/GoogleTest peer with a thread per case", threaded);
    return 0;
}
