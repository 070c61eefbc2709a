// Peak memory of one failing case whose tool printed N bytes on each stream, for every report
// that carries what it printed: the suite runs one case against flood_vorn, and the failure
// message quotes the tool's output (both streams, or standard output alone). Each row is one
// report: pretty (its failures block), pretty with the JUnit file beside it, pretty with the log
// file, --format json (the "stdout" member), --format junit (the stream document). Prints each
// row's peak resident memory over the bytes the tool printed (2 N), and the worst row.
//
// "--mib M" sets N in MiB (200 by default), "-n R" the runs of each row (1 by default, the median
// is shown), "--only WORD" keeps the rows whose name holds WORD. Rows run one after another, never
// two at once: at 1024 MiB per stream a row can take several GiB.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/whole_process.hpp"

namespace {

struct Tool {
    const char* name;
    const char* case_name;
    const char* reply;  // FLOOD_REPLY
};

struct Report {
    const char* name;
    std::vector<std::string> args;
    const char* file_variable;  // a file the report writes beside the console, or null
    const char* file_option;    // the option naming such a file, or null
};

std::string option_value(int argc, char** argv, const char* name, const char* fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
    }
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    const long long mib = std::stoll(option_value(argc, argv, "--mib", "200"));
    const std::string only = option_value(argc, argv, "--only", "");
    const int runs = bench::runs_from_args(argc, argv, 1);
    const std::string bytes = std::to_string(mib << 20);
    const double printed_mib = 2.0 * static_cast<double>(mib);

    char folder_template[] = "/tmp/bench-output-memory-XXXXXX";
    if (!::mkdtemp(folder_template)) {
        std::perror("mkdtemp");
        return 2;
    }
    const std::string folder = folder_template;

    const Tool tools[] = {
        // No reply line: the clean start-up case fails quoting both streams.
        {"both streams quoted", "emits_auto_pick_on_clean_startup", "none"},
        // The reply line first: the wrapper-agent case fails quoting standard output.
        {"stdout quoted", "rejects_quenna_wrapper_agent_type", "first"},
    };
    const Report reports[] = {
        {"pretty", {}, nullptr, nullptr},
        {"pretty + JUnit file", {}, "CASERUN_JUNIT_FILE", nullptr},
        {"pretty + log file", {}, nullptr, "--logfile"},
        {"json", {"-Z", "unstable-options", "--format", "json"}, nullptr, nullptr},
        {"junit", {"-Z", "unstable-options", "--format", "junit"}, nullptr, nullptr},
    };

    std::printf("one failing case, %lld MiB on each stream (%.0f MiB printed), %d run(s) per row\n", mib, printed_mib,
                runs);
    double worst = 0;
    for (const Tool& tool : tools) {
        for (const Report& report : reports) {
            const std::string name = std::string(tool.name) + ", " + report.name;
            if (!only.empty() && name.find(only) == std::string::npos) continue;
            bench::Command suite{{SUITE_EXE, "--exact", tool.case_name},
                                 {{"CASERUN_BIN_EXE_vorn", PEER_DIR "/flood_vorn"},
                                  {"FLOOD_STDOUT", bytes},
                                  {"FLOOD_STDERR", bytes},
                                  {"FLOOD_REPLY", tool.reply},
                                  {"CASERUN_PREVIEW", "1"}}};
            for (const std::string& arg : report.args) suite.argv.push_back(arg);
            const std::string file = folder + "/report";
            if (report.file_variable) suite.env.emplace_back(report.file_variable, file);
            if (report.file_option) {
                suite.argv.push_back(report.file_option);
                suite.argv.push_back(file);
            }
            std::vector<bench::Sample> samples;
            for (int i = 0; i < runs; ++i) {
                samples.push_back(bench::run_once(suite));
                std::filesystem::remove(file);
                if (samples.back().exit_code != 101) {
                    std::fprintf(stderr, "%s: the suite exited with %d, expected 101\n", name.c_str(),
                                 samples.back().exit_code);
                    std::filesystem::remove_all(folder);
                    return 2;
                }
            }
            const double peak = bench::median(bench::peak_rss_mib(samples));
            const double ratio = peak / printed_mib;
            if (ratio > worst) worst = ratio;
            std::printf("  %-40s peak %9.1f MiB  wall %8.0f ms  ratio %.3f\n", name.c_str(), peak,
                        bench::median(bench::wall_ms(samples)), ratio);
            std::fflush(stdout);
        }
    }
    std::filesystem::remove_all(folder);
    std::printf("ratio peak resident/printed bytes, worst row: %.3f\n", worst);
    return 0;
}
