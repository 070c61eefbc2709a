// The whole suite against the stand-in vorn, against the same four cases written by hand on
// GoogleTest with a plain spawn/feed/drain/wait helper. Prints the median of the pairwise wall
// time ratios suite/peer ("-n N" pairs, 30 by default).
#include <cstdio>

#include "bench/support/whole_process.hpp"

int main(int argc, char** argv) {
    const std::vector<std::pair<std::string, std::string>> env{{"CASERUN_BIN_EXE_vorn", VORN_EXE}};
    const bench::Command suite{{SUITE_EXE}, env};
    const bench::Command peer{{PEER_DIR "/gtest_cases"}, env};
    const auto pairs = bench::interleave(suite, 0, peer, 0, bench::runs_from_args(argc, argv, 30));
    bench::print_pairs("the suite", "the four cases on GoogleTest", pairs);
    std::printf("ratio suite/GoogleTest peer (wall, median of pairs): %.3f\n", bench::median(pairs.wall_ratios));
    std::printf("ratio suite/GoogleTest peer (cpu, median of pairs): %.3f\n", bench::median(pairs.cpu_ratios));
    return 0;
}
