// Per case at scale: 2,000 and 10,000 trivial cases run by the runner, with one worker and with
// the default worker count, against the floor: the same tests on GoogleTest, each starting and
// joining a named thread with a 2 MiB stack (a thread create and join plus GoogleTest's own cost
// per case). Prints the median of the pairwise wall-time ratios of each ("-n N" pairs, 10 by
// default).
#include <cstdio>
#include <string>

#include "bench/support/whole_process.hpp"

int main(int argc, char** argv) {
    const int runs = bench::runs_from_args(argc, argv, 10);
    for (const char* count : {"2000", "10000"}) {
        const bench::Command floor{{PEER_DIR "/gtest_many"}, {{"BENCH_CASES", count}, {"BENCH_THREAD_PER_CASE", "1"}}};
        for (const bool one_worker : {true, false}) {
            bench::Command runner{{PEER_DIR "/many_cases"}, {{"BENCH_CASES", count}}};
            if (one_worker) runner.argv.insert(runner.argv.end(), {"--test-threads", "1"});
            const std::string label = std::string(count) + " cases, " + (one_worker ? "one worker" : "default workers");
            const auto pairs = bench::interleave(runner, 0, floor, 0, runs);
            bench::print_pairs("the runner, " + label, "the floor (GoogleTest, a thread per test)", pairs);
            bench::print_ratios("runner/floor, " + label, pairs);
            std::printf("\n");
        }
    }
    return 0;
}
