// Start-up with a large table: the runner with 10,000 cases declared and a filter that selects
// none of them, against GoogleTest with the same tests and a filter that selects none: building,
// sorting and selecting the table, and nothing else. Prints the median of the pairwise ratios
// ("-n N" pairs, 30 by default).
#include "bench/support/whole_process.hpp"

int main(int argc, char** argv) {
    const std::vector<std::pair<std::string, std::string>> env{{"BENCH_CASES", "10000"}};
    const bench::Command runner{{PEER_DIR "/many_cases", "--exact", "no_such_case"}, env};
    const bench::Command peer{{PEER_DIR "/gtest_many", "--gtest_filter=no_such_case"}, env};
    const auto pairs = bench::interleave(runner, 0, peer, 0, bench::runs_from_args(argc, argv, 30));
    bench::print_pairs("the runner selecting none of 10,000 cases", "GoogleTest selecting none of them", pairs);
    bench::print_ratios("start-up/GoogleTest", pairs);
    return 0;
}
