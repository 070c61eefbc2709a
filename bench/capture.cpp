// Capturing a child that writes 256 MiB to each output stream: throughput and peak memory.
#include <benchmark/benchmark.h>

#if __has_include(<sys/resource.h>)
#include <sys/resource.h>
#define HAVE_GETRUSAGE 1
#endif

#include <string>

#include "suite/hook.hpp"

namespace {

constexpr std::size_t kPerStream = std::size_t{256} << 20;

double peak_rss_mib() {
#ifdef HAVE_GETRUSAGE
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB on Linux
#else
    return 0;
#endif
}

void BM_Capture256MiBPerStream(benchmark::State& state) {
    suite::HookCommand command;
    command.program = std::string(TEST_PROGRAM_DIR) + "/child_flood";
    command.arg(std::to_string(kPerStream));
    for (auto _ : state) {
        auto output = suite::run_hook(command);
        if (!output || output.value().stderr_bytes.size() != kPerStream) state.SkipWithError("capture incomplete");
        benchmark::DoNotOptimize(output);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 2 * kPerStream));
    state.counters["peak_rss_MiB"] = peak_rss_mib();
}
BENCHMARK(BM_Capture256MiBPerStream)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
