// Memory at scale: the peak resident set of the runner running and listing 10,000 trivial cases
// (default workers), against GoogleTest running and listing the same tests. The cases print
// nothing, so no captured output adds to the runner's share. Prints the median of the pairwise
// peak ratios ("-n N" pairs, 5 by default).
#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/whole_process.hpp"

namespace {

std::vector<double> peak_ratios(const bench::Pairs& pairs) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < pairs.a.size(); ++i) ratios.push_back(pairs.a[i].peak_rss_mib / pairs.b[i].peak_rss_mib);
    return ratios;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = bench::runs_from_args(argc, argv, 5);
    const std::vector<std::pair<std::string, std::string>> env{{"BENCH_CASES", "10000"}};
    struct Row {
        const char* label;
        bench::Command runner, peer;
    };
    const Row rows[] = {
        {"run", {{PEER_DIR "/many_cases"}, env}, {{PEER_DIR "/gtest_many"}, env}},
        {"listing", {{PEER_DIR "/many_cases", "--list"}, env}, {{PEER_DIR "/gtest_many", "--gtest_list_tests"}, env}},
    };
    for (const Row& row : rows) {
        const auto pairs = bench::interleave(row.runner, 0, row.peer, 0, runs);
        bench::print_pairs(std::string("the runner, 10,000 cases, ") + row.label, std::string("GoogleTest, ") + row.label,
                           pairs);
        bench::print_row("peak A/B", peak_ratios(pairs));
        std::printf("ratio peak resident %s/GoogleTest (median of pairs): %.3f\n\n", row.label,
                    bench::median(peak_ratios(pairs)));
    }
    return 0;
}
