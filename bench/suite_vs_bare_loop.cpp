// The whole suite against the stand-in vorn, against a bare loop doing the same four tool runs
// with a fresh temporary directory each. Prints the medians of the pairwise wall and CPU time
// ratios suite/loop ("-n N" pairs, 30 by default;
// "--idle N" with N unrelated idle processes beside).
#include "bench/support/idle_processes.hpp"
#include "bench/support/whole_process.hpp"

int main(int argc, char** argv) {
    const bench::IdleProcesses idle(argc, argv);
    const std::vector<std::pair<std::string, std::string>> env{{"CASERUN_BIN_EXE_vorn", VORN_EXE}};
    const bench::Command suite{{SUITE_EXE}, env};
    const bench::Command loop{{PEER_DIR "/bare_loop"}, env};
    const auto pairs = bench::interleave(suite, 0, loop, 0, bench::runs_from_args(argc, argv, 30));
    bench::print_pairs("the suite", "the bare spawn/feed/drain/wait loop", pairs);
    bench::print_ratios("suite/bare loop", pairs);
    return 0;
}
