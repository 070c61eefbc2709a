// Start-up: the suite listing its cases (--list) against a C++ hello-world. Prints the medians of
// the pairwise wall and CPU time ratios ("-n N" pairs, 100 by default).
#include "bench/support/whole_process.hpp"

int main(int argc, char** argv) {
    const bench::Command list{{SUITE_EXE, "--list"}, {}};
    const bench::Command hello{{PEER_DIR "/hello"}, {}};
    const auto pairs = bench::interleave(list, 0, hello, 0, bench::runs_from_args(argc, argv, 100));
    bench::print_pairs("the suite with --list", "a C++ hello-world", pairs);
    bench::print_ratios("--list/hello-world", pairs);
    return 0;
}
