// The whole suite against the stand-in vorn, against the same four cases written by hand on
// GoogleTest with a plain spawn/feed/drain/wait helper. Prints the medians of the pairwise wall
// and CPU time ratios suite/peer ("-n N" pairs, 30 by default;
// "--idle N" with N unrelated idle processes beside).
#include "bench/support/idle_processes.hpp"
#include "bench/support/whole_process.hpp"

int main(int argc, char** argv) {
    const bench::IdleProcesses idle(argc, argv);
    const std::vector<std::pair<std::string, std::string>> env{{"CASERUN_BIN_EXE_vorn", VORN_EXE}};
    const bench::Command suite{{SUITE_EXE}, env};
    const bench::Command peer{{PEER_DIR "/gtest_cases"}, env};
    const auto pairs = bench::interleave(suite, 0, peer, 0, bench::runs_from_args(argc, argv, 30));
    bench::print_pairs("the suite", "the four cases on GoogleTest", pairs);
    bench::print_ratios("suite/GoogleTest peer", pairs);
    return 0;
}
