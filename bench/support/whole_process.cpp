// Whole-process timing with posix_spawn and wait4: the kernel's own accounting of each run.
#include "bench/support/whole_process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "bench/support/exec_args.hpp"

namespace bench {

namespace {

[[noreturn]] void die(const std::string& message) {
    std::fprintf(stderr, "bench: %s\n", message.c_str());
    std::exit(2);
}

// Seconds and microseconds are added as milliseconds: 1 s and 250000 us give 1000 + 250 = 1250.
double ms(const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; }

}  // namespace

Sample run_once(const Command& command) {
    std::vector<std::string> args = command.argv;
    std::vector<std::string> env = environment_with(EnvChanges(command.env.begin(), command.env.end()));
    std::vector<char*> argv = c_pointers(args);
    std::vector<char*> envp = c_pointers(env);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opened in the child as its descriptors 0, 1 and 2: reads end at once, and writes cannot
    // block on a pipe nobody drains.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    // The clock starts before the spawn and stops after the wait, so wall time includes creating,
    // loading and reaping the process.
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) die("cannot start " + command.argv[0] + ": " + std::strerror(rc));

    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child, with the descendants it waited for, whereas
    // getrusage for children would add up all earlier runs. An interrupted wait is retried.
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) die("wait4 failed");
    }
    const auto end = std::chrono::steady_clock::now();

    Sample sample;
    sample.wall_ms = std::chrono::duration<double, std::milli>(end - start).count();
    sample.cpu_ms = ms(usage.ru_utime) + ms(usage.ru_stime);
    sample.peak_rss_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB on Linux
    sample.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return sample;
}

// Takes a copy, so sorting leaves the caller's values in run order. An even count averages the
// middle two: {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5. An empty list gives 0.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

void print_row(const std::string& label, const std::vector<double>& values) {
    // The values must not be empty, since both iterators are dereferenced below. runs_from_args
    // never returns less than 1, which gives each row at least one value.
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    std::printf("  %-34s min %9.3f  median %9.3f  max %9.3f\n", label.c_str(), *lo, median(values), *hi);
}

std::vector<double> wall_ms(const std::vector<Sample>& samples) {
    std::vector<double> out;
    for (const auto& s : samples) out.push_back(s.wall_ms);
    return out;
}

std::vector<double> cpu_ms(const std::vector<Sample>& samples) {
    std::vector<double> out;
    for (const auto& s : samples) out.push_back(s.cpu_ms);
    return out;
}

std::vector<double> peak_rss_mib(const std::vector<Sample>& samples) {
    std::vector<double> out;
    for (const auto& s : samples) out.push_back(s.peak_rss_mib);
    return out;
}

Pairs interleave(const Command& a, int a_exit, const Command& b, int b_exit, int runs, int warmup) {
    auto checked = [](const Command& command, int expected) {
        Sample sample = run_once(command);
        // The exit code is checked before the sample is handed back, so one wrong exit ends the
        // whole benchmark instead of skewing a ratio.
        if (sample.exit_code != expected) {
            die(command.argv[0] + " exited with " + std::to_string(sample.exit_code) + ", expected " +
                std::to_string(expected));
        }
        return sample;
    };
    // Warm-up samples are thrown away, but their exit codes are still checked, so a broken command
    // shows before any pair is timed.
    for (int i = 0; i < warmup; ++i) {
        checked(a, a_exit);
        checked(b, b_exit);
    }
    Pairs pairs;
    for (int i = 0; i < runs; ++i) {
        pairs.a.push_back(checked(a, a_exit));
        pairs.b.push_back(checked(b, b_exit));
        // Index i means the same pair in all four vectors. A at 30 ms and B at 20 ms give 1.5, so
        // a ratio above 1 means A was slower.
        pairs.wall_ratios.push_back(pairs.a.back().wall_ms / pairs.b.back().wall_ms);
        pairs.cpu_ratios.push_back(pairs.a.back().cpu_ms / pairs.b.back().cpu_ms);
    }
    return pairs;
}

void print_pairs(const std::string& a_name, const std::string& b_name, const Pairs& pairs) {
    std::printf("A = %s\nB = %s\n%zu interleaved pairs\n", a_name.c_str(), b_name.c_str(), pairs.a.size());
    print_row("A wall ms", wall_ms(pairs.a));
    print_row("B wall ms", wall_ms(pairs.b));
    print_row("A cpu ms", cpu_ms(pairs.a));
    print_row("B cpu ms", cpu_ms(pairs.b));
    print_row("A peak resident MiB", peak_rss_mib(pairs.a));
    print_row("B peak resident MiB", peak_rss_mib(pairs.b));
    print_row("wall A/B", pairs.wall_ratios);
    print_row("cpu A/B", pairs.cpu_ratios);
}

void print_ratios(const std::string& label, const Pairs& pairs) {
    // The median of the ratios is not the ratio of the medians: pairs 10/10, 20/10 and 30/30 have
    // ratios 1, 2 and 1, so the median is 1, while the medians 20 and 10 would give 2.
    std::printf("ratio %s (wall, median of pairs): %.3f\n", label.c_str(), median(pairs.wall_ratios));
    std::printf("ratio %s (cpu, median of pairs): %.3f\n", label.c_str(), median(pairs.cpu_ratios));
}

int runs_from_args(int argc, char** argv, int fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        // The first "-n" that has a value after it wins. A zero, negative or non-numeric value
        // gives 1 rather than the fallback, and a trailing "-n" is ignored.
        if (std::string_view(argv[i]) == "-n") return std::max(1, std::atoi(argv[i + 1]));
    }
    return fallback;
}

}  // namespace bench
