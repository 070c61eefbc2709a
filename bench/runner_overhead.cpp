// Runner overhead per case: 10,000 trivial cases run with 1 and 2 workers, against the bare cost
// of creating and joining one thread per case.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/thread.hpp"
#include "runner/capture.hpp"
#include "runner/run.hpp"

namespace {

constexpr int kCases = 10000;

class NullReport final : public runner::ReportWriter {
public:
    platform::Result<void> begin_run(std::size_t, std::optional<std::uint64_t>) override { return {}; }
    platform::Result<void> case_finished(const runner::CompletedCase&) override { return {}; }
    platform::Result<bool> end_run(const runner::RunTally& tally) override { return tally.failed == 0; }
};

const std::vector<runner::CaseEntry>& trivial_table() {
    static const auto table = [] {
        std::vector<runner::CaseEntry> cases;
        cases.reserve(kCases);
        for (int i = 0; i < kCases; ++i) {
            runner::CaseEntry entry;
            entry.desc.name = "case_" + std::to_string(100000 + i);
            entry.desc.kind = runner::CaseKind::unit;
            entry.function = runner::wrap_case([] {});
            cases.push_back(std::move(entry));
        }
        return cases;
    }();
    return table;
}

void RunTrivialCases(benchmark::State& state) {
    runner::TestOptions options;
    options.test_threads = static_cast<std::size_t>(state.range(0));
    runner::RunSetup setup;
    setup.make_writer = [](std::size_t) { return std::make_unique<NullReport>(); };
    const auto& table = trivial_table();
    for (auto _ : state) {
        auto verdict = runner::run_tests(options, table, setup);
        if (!verdict.ok() || !verdict.value()) state.SkipWithError("the run failed");
    }
    state.SetItemsProcessed(state.iterations() * kCases);
}
BENCHMARK(RunTrivialCases)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void ThreadPerCase(benchmark::State& state) {
    const std::size_t stack = runner::thread_stack_size();
    for (auto _ : state) {
        for (int i = 0; i < kCases; ++i) {
            auto thread = platform::spawn_thread("case", stack, [] {});
            if (!thread.ok()) {
                state.SkipWithError("cannot start a thread");
                return;
            }
            thread.value().join();
        }
    }
    state.SetItemsProcessed(state.iterations() * kCases);
}
BENCHMARK(ThreadPerCase)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
