// A failing case with 256 MiB on standard error: the clean start-up case against a tool that
// exits 1 after flooding standard error, so that the failure message, the captured output and the
// report all carry those bytes. Prints the peak resident memory over the captured bytes (median
// of "-n N" runs, 3 by default).
#include <cstdio>
#include <string>

#include "bench/support/whole_process.hpp"

int main(int argc, char** argv) {
    constexpr double kStderrMiB = 256;
    const bench::Command suite{{SUITE_EXE, "--exact", "emits_auto_pick_on_clean_startup"},
                               {{"CASERUN_BIN_EXE_vorn", PEER_DIR "/flood_vorn"},
                                {"FLOOD_STDERR", std::to_string(static_cast<long long>(kStderrMiB) << 20)},
                                {"FLOOD_EXIT", "1"}}};
    std::vector<bench::Sample> samples;
    const int runs = bench::runs_from_args(argc, argv, 3);
    for (int i = 0; i < runs; ++i) {
        samples.push_back(bench::run_once(suite));
        if (samples.back().exit_code != 101) {
            std::fprintf(stderr, "the suite exited with %d, expected 101\n", samples.back().exit_code);
            return 2;
        }
    }
    std::printf("the suite failing with 256 MiB on standard error, %d runs\n", runs);
    bench::print_row("wall ms", bench::wall_ms(samples));
    bench::print_row("peak resident MiB", bench::peak_rss_mib(samples));
    std::printf("ratio peak resident/captured bytes: %.3f\n", bench::median(bench::peak_rss_mib(samples)) / kStderrMiB);
    return 0;
}
