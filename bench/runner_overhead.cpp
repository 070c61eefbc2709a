// Runner overhead per trivial case: 2,000 empty cases run with one worker, against creating and
// joining 2,000 threads with the runner's stack size, the two measured in turn within this
// process. Prints the median of the pairwise ratios ("-n N" pairs, 30 by default).
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/whole_process.hpp"
#include "caserun/platform/system/thread.hpp"
#include "caserun/capture.hpp"
#include "caserun/case_thread.hpp"
#include "caserun/run/run.hpp"

namespace {

constexpr int kCases = 2000;

// Discards what the runner reports, so the timed runs include no formatting or printing. end_run
// still answers false when the tally holds a failed case.
class NullReport final : public caserun::ReportWriter {
public:
    caserun::platform::Result<void> begin_run(std::size_t, std::optional<std::uint64_t>) override { return {}; }
    caserun::platform::Result<void> case_finished(const caserun::CompletedCase&) override { return {}; }
    caserun::platform::Result<bool> end_run(const caserun::RunTally& tally) override { return tally.failed == 0; }
};

std::vector<caserun::CaseEntry> trivial_table() {
    std::vector<caserun::CaseEntry> cases;
    for (int i = 0; i < kCases; ++i) {
        caserun::CaseEntry entry;
        // Counting from 100000 keeps every number six digits wide, case_100000 to case_101999, so
        // the text order of the names is also their declaration order.
        entry.desc.name = "case_" + std::to_string(100000 + i);
        entry.desc.kind = caserun::CaseKind::unit;
        entry.function = caserun::wrap_case([] {});
        cases.push_back(std::move(entry));
    }
    return cases;
}

template <class Work>
double elapsed_ms(Work&& work) {
    // The steady clock never steps back when the system time is changed, so a sample cannot come
    // out negative.
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const auto table = trivial_table();
    caserun::TestOptions options;
    options.test_threads = 1;
    caserun::RunSetup setup;
    setup.make_writer = [](std::size_t) { return std::make_unique<NullReport>(); };
    const std::size_t stack = caserun::thread_stack_size();

    auto run_cases = [&] {
        auto verdict = caserun::run_tests(options, table, setup);
        // A run that errors or answers false ends the process, so its time never enters the
        // figures.
        if (!verdict.ok() || !verdict.value()) std::abort();
    };
    auto threads = [&] {
        for (int i = 0; i < kCases; ++i) {
            auto thread = caserun::platform::spawn_thread("case", stack, [] {});
            if (!thread.ok()) std::abort();
            // Joining before the next start keeps at most one of these threads alive at a time,
            // the counterpart of the single worker.
            thread.value().join();
        }
    };

    // One untimed round of each, so that first-use costs such as page faults stay out of the first
    // pair.
    run_cases();
    threads();
    std::vector<double> runner_us, thread_us, ratios;
    const int runs = bench::runs_from_args(argc, argv, 30);
    for (int i = 0; i < runs; ++i) {
        // Milliseconds for the batch become microseconds per case: 30 ms over 2,000 cases is 30 *
        // 1000 / 2000 = 15 us.
        runner_us.push_back(elapsed_ms(run_cases) * 1000 / kCases);
        thread_us.push_back(elapsed_ms(threads) * 1000 / kCases);
        // Both halves of a ratio were measured back to back, so slow drift in machine load largely
        // cancels out.
        ratios.push_back(runner_us.back() / thread_us.back());
    }
    std::printf("%d trivial cases on one worker against %d thread starts and joins, %d interleaved pairs\n", kCases,
                kCases, runs);
    bench::print_row("runner us per case", runner_us);
    bench::print_row("thread start+join us", thread_us);
    bench::print_row("runner/thread", ratios);
    std::printf("ratio runner per case/thread start+join (median of pairs): %.3f\n", bench::median(ratios));
    return 0;
}
