// Listing at scale: the runner listing 2,000 and 10,000 cases (--list) against GoogleTest listing
// the same tests (--gtest_list_tests). Prints the median of the pairwise ratios of each ("-n N"
// pairs, 30 by default).
#include <cstdio>
#include <string>

#include "bench/support/whole_process.hpp"

int main(int argc, char** argv) {
    const int runs = bench::runs_from_args(argc, argv, 30);
    for (const char* count : {"2000", "10000"}) {
        const bench::Command runner{{PEER_DIR "/many_cases", "--list"}, {{"BENCH_CASES", count}}};
        const bench::Command peer{{PEER_DIR "/gtest_many", "--gtest_list_tests"}, {{"BENCH_CASES", count}}};
        const auto pairs = bench::interleave(runner, 0, peer, 0, runs);
        bench::print_pairs(std::string("the runner listing ") + count + " cases", "GoogleTest listing them", pairs);
        bench::print_ratios(std::string("listing/GoogleTest, ") + count + " cases", pairs);
        std::printf("\n");
    }
    return 0;
}
