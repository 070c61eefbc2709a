// Capture of 256 MiB on each stream: the suite running its clean start-up case against a tool
// that floods both streams, against the bare single-reader loop holding the same bytes. Prints the
// suite's peak resident memory over the captured bytes, and its capture throughput relative to
// the loop (the loop's wall time over the suite's, median of pairs; "-n N" pairs, 5 by default).
#include <cstdio>
#include <string>

#include "bench/support/whole_process.hpp"

int main(int argc, char** argv) {
    constexpr double kPerStreamMiB = 256;
    const std::string bytes = std::to_string(static_cast<long long>(kPerStreamMiB) << 20);
    const std::vector<std::pair<std::string, std::string>> env{
        {"CASERUN_BIN_EXE_vorn", PEER_DIR "/flood_vorn"}, {"FLOOD_STDOUT", bytes}, {"FLOOD_STDERR", bytes}};
    const bench::Command suite{{SUITE_EXE, "--exact", "emits_auto_pick_on_clean_startup"}, env};
    const bench::Command loop{{PEER_DIR "/plain_capture"}, env};
    const auto pairs = bench::interleave(suite, 0, loop, 0, bench::runs_from_args(argc, argv, 5));
    bench::print_pairs("the suite capturing 256 MiB per stream", "the bare single-reader loop", pairs);

    std::vector<double> throughput;
    for (double ratio : pairs.wall_ratios) throughput.push_back(1 / ratio);
    std::printf("ratio peak resident/captured bytes: %.3f\n",
                bench::median(bench::peak_rss_mib(pairs.a)) / (2 * kPerStreamMiB));
    std::printf("ratio throughput suite/bare loop (median of pairs): %.3f\n", bench::median(throughput));
    return 0;
}
