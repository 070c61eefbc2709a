// A process per case: 2,000 trivial cases run by the runner with CASERUN_ISOLATION=process
// against ctest running the same executable one case per test (a generated CTestTestfile.cmake
// of add_test lines, each `many_cases --exact NAME`, in a scratch folder), at the same
// parallelism: 1, 2 and 4 workers (`--test-threads J` against `ctest -j J`). Prints the wall and
// CPU times and the medians of the pairwise ratios isolated / ctest ("-n N" pairs, 3 by default;
// "-j J" measures one parallelism only).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/many.hpp"
#include "bench/support/plain_run.hpp"
#include "bench/support/whole_process.hpp"

namespace {

constexpr const char* count_text = "2000";

// The add_test lines of every case, one test per case named after it.
void write_ctest_file(const std::string& folder, std::size_t count) {
    const std::string path = folder + "/CTestTestfile.cmake";
    std::ofstream file(path);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = bench::many_name(count, i);
        file << "add_test(" << name << " \"" PEER_DIR "/many_cases\" \"--exact\" \"" << name << "\")\n";
    }
    if (!file.flush()) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// The worker counts to measure: "-j J" on the command line, else 1, 2 and 4.
std::vector<std::string> worker_counts(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-j") == 0) return {argv[i + 1]};
    }
    return {"1", "2", "4"};
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = bench::runs_from_args(argc, argv, 3);
    const bench::TempDir scratch;
    write_ctest_file(scratch.path(), std::atol(count_text));
    for (const std::string& workers : worker_counts(argc, argv)) {
        const bench::Command isolated{{PEER_DIR "/many_cases", "--test-threads", workers},
                                      {{"BENCH_CASES", count_text}, {"CASERUN_ISOLATION", "process"}}};
        const bench::Command ctest{{CTEST_EXE, "--test-dir", scratch.path(), "-j", workers},
                                   {{"BENCH_CASES", count_text}}};
        const auto pairs = bench::interleave(isolated, 0, ctest, 0, runs);
        const std::string label = std::string(count_text) + " cases, " + workers + " at a time";
        bench::print_pairs("isolated (CASERUN_ISOLATION=process), " + label, "ctest, a test per case, " + label, pairs);
        bench::print_ratios("isolated/ctest, " + label, pairs);
        std::printf("\n");
    }
    return 0;
}
