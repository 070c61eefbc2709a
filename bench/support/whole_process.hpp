// Timing whole processes from outside: one run's wall time, CPU time and peak memory, and two
// commands run in turn (A B A B ...) with the ratio taken pair by pair.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct Command {
    std::vector<std::string> argv;                            // argv[0] is the program's path
    std::vector<std::pair<std::string, std::string>> env;     // set on top of this process's environment
};

// One finished run. Its standard input is empty and its outputs are thrown away.
struct Sample {
    double wall_ms = 0;
    double cpu_ms = 0;        // user + system of the process and the children it waited for
    double peak_rss_mib = 0;  // the largest resident set of the process and of the children it waited for
    int exit_code = -1;       // -1 when a signal ended it
};

// Runs the command once and waits for it. Ends this process when it cannot be started.
Sample run_once(const Command& command);

double median(std::vector<double> values);

// min / median / max of one figure, printed as one row.
void print_row(const std::string& label, const std::vector<double>& values);

struct Pairs {
    std::vector<Sample> a, b;
    std::vector<double> wall_ratios;  // a[i].wall_ms / b[i].wall_ms
    std::vector<double> cpu_ratios;   // a[i].cpu_ms / b[i].cpu_ms: steadier than wall time on a busy machine
};

// `warmup` unpaired runs of each, then `runs` pairs, A first in each pair. Ends this process when
// a run exits with another code than the expected one.
Pairs interleave(const Command& a, int a_exit, const Command& b, int b_exit, int runs, int warmup = 1);

// The rows of a comparison: wall and CPU times, peak memory, and the two ratios.
void print_pairs(const std::string& a_name, const std::string& b_name, const Pairs& pairs);

// The two ratio lines: "ratio <label> (wall, median of pairs): R", and the same for cpu.
void print_ratios(const std::string& label, const Pairs& pairs);

// The count of pairs from "-n N" on the command line, else `fallback`.
int runs_from_args(int argc, char** argv, int fallback);

std::vector<double> wall_ms(const std::vector<Sample>& samples);
std::vector<double> cpu_ms(const std::vector<Sample>& samples);
std::vector<double> peak_rss_mib(const std::vector<Sample>& samples);

}  // namespace bench
