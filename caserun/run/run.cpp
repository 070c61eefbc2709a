// The run: selection and order, the workers, the slow-case notice, fail fast and benchmarks.
#include "caserun/failure.hpp"
#include "caserun/run/run.hpp"

#include <deque>
#include <map>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <cstdio>
#include <cstdlib>

#include "caserun/capture.hpp"
#include "caserun/failure_exit.hpp"
#include "caserun/platform/cleanup/interrupt.hpp"
#include "caserun/settings.hpp"
#include "caserun/run/report_fan_out.hpp"
#include "caserun/failure_report.hpp"
#include "caserun/run/report/report_factory.hpp"
#include "caserun/run/selection.hpp"
#include "caserun/run/shuffle.hpp"
#include "caserun/run/worker.hpp"
#include "caserun/run/worker_count.hpp"

namespace caserun {
namespace {

using Clock = std::chrono::steady_clock;

#define TRY(expression)                         \
    do {                                        \
        if (auto tried = (expression); !tried)  \
            return tried.error();               \
    } while (false)

// One selected entry as the run reads it: the table's own descriptor and function, or the run's
// copy where the run changes them.
struct RunCase {
    const CaseDescriptor* desc;
    const CaseFunction* function;
};
struct RunBench {
    const CaseDescriptor* desc;
    const BenchFunction* function;
};

// The entries a run takes: plain cases (benchmarks run as plain cases among them) and, with
// --bench, the benchmarks. A case's id is its position in selection order, whatever order the
// cases run in; the benchmarks are numbered after the cases.
//
// The table is read in place: only a descriptor whose ignore flag selection changed and a
// benchmark run as a plain case are the run's own (kept in deques, whose elements never move), so
// a large table is not held twice.
struct Prepared {
    std::vector<RunCase> cases;
    std::vector<RunBench> benches;
    std::deque<CaseDescriptor> changed_descs;
    std::deque<CaseFunction> benches_as_cases;
};

// A benchmark run as a plain case runs its closure once.
CaseFunction bench_as_case(const BenchFunction& bench) {
    return [&bench]() -> std::optional<std::string> {
        Bencher bencher;
        bencher.measure = false;
        bench(bencher);
        return std::nullopt;
    };
}

Prepared prepare(const std::vector<CaseEntry>& table, const TestOptions& options) {
    const std::vector<std::size_t> positions = select_positions(table, options);
    Prepared prepared;
    prepared.cases.reserve(positions.size());
    for (const std::size_t position : positions) {
        const CaseEntry& entry = table[position];
        const CaseDescriptor* desc = &entry.desc;
        if (const bool ignore = ignored_after_selection(entry.desc, options); ignore != entry.desc.ignore) {
            desc = &prepared.changed_descs.emplace_back(entry.desc);
            prepared.changed_descs.back().ignore = ignore;
        }
        if (const auto* bench = std::get_if<BenchFunction>(&entry.function)) {
            if (options.run_benchmarks) {
                prepared.benches.push_back({desc, bench});
                continue;
            }
            prepared.cases.push_back({desc, &prepared.benches_as_cases.emplace_back(bench_as_case(*bench))});
            continue;
        }
        prepared.cases.push_back({desc, &std::get<CaseFunction>(entry.function)});
    }
    return prepared;
}

// The order the seed gives the cases, by their names.
std::vector<std::size_t> run_order(const std::vector<RunCase>& cases, std::optional<std::uint64_t> seed) {
    if (seed) {
        std::vector<std::string_view> names;
        names.reserve(cases.size());
        for (const RunCase& entry : cases) names.push_back(entry.desc->name);
        return shuffled_order(names, *seed);
    }
    std::vector<std::size_t> order(cases.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    return order;
}

std::optional<std::uint64_t> shuffle_seed(const TestOptions& options) {
    if (options.shuffle_seed) return options.shuffle_seed;
    if (!options.shuffle) return std::nullopt;
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    if (since_epoch.count() < 0) fail("Failed to get system time");
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
}

// A benchmark runs on the runner's own thread, captured like a case.
CompletedCase run_bench(std::size_t id, const RunBench& entry, bool capture) {
    Bencher bencher;
    bool ran = false;
    const CaseFunction body = [&]() -> std::optional<std::string> {
        (*entry.function)(bencher);
        ran = true;
        return std::nullopt;
    };
    CompletedCase completed = run_case(id, *entry.desc, body, WorkerSettings{capture, std::nullopt});
    completed.run_time.reset();  // a benchmark's measure is its time per iteration
    if (ran && bencher.ns_per_iter() > 0) {
        completed.result.kind = CaseResult::Kind::bench;
        completed.result.bench_ns = bencher.ns_per_iter();
    }
    return completed;
}

struct SlowDeadline {
    std::size_t id;
    Clock::time_point at;
};

// Schedules the cases of one run. `running_` is declared last so that it is destroyed first:
// its threads are joined on every way out of the run, also when a stopped run returns early, so
// that the process never ends while a case still holds its isolated home and a running child.
class Scheduler {
public:
    Scheduler(ReportFanOut& reports, const TestOptions& options, const RunSetup& setup, std::size_t workers)
        : reports_(reports), options_(options), setup_(setup), workers_(workers),
          settings_{!options.nocapture, options.time_options, options.retries, options.isolation, options.case_timeout} {
        // Without isolation a case past its time limit cannot be stopped: the run reports it
        // while it still runs, with what it has printed so far.
        if (options.case_timeout && !options.isolation) settings_.live = std::make_shared<LiveCaptures>();
    }

    // A case ran past its time limit without isolation: the run has reported it and every case
    // left, and must now end as an interrupt ends it.
    bool timed_out() const { return timed_out_; }

    // Runs every case, in `order` (the ids of the cases in the order they start); answers false
    // when fail fast stopped the run.
    platform::Result<bool> run_cases(const std::vector<RunCase>& cases, const std::vector<std::size_t>& order) {
        // The time limit needs the run loop to wake while a case runs, as several workers do.
        return workers_ == 1 && !settings_.live ? run_serially(cases, order) : run_concurrently(cases, order);
    }

    // Benchmarks run one at a time after the cases, whatever the worker count.
    platform::Result<void> run_benches(const std::vector<RunBench>& benches, std::size_t first_id) {
        for (std::size_t i = 0; i < benches.size(); ++i) {
            const RunBench& entry = benches[i];
            const std::size_t id = first_id + i;
            TRY(reports_.case_started(*entry.desc));
            TRY(reports_.case_finished(entry.desc->ignore ? result_without_run(id, *entry.desc, CaseResult::Kind::ignored)
                                                       : run_bench(id, entry, settings_.capture)));
        }
        return {};
    }

private:
    void start(std::size_t id, const RunCase& entry) {
        running_.emplace(id, start_case(id, *entry.desc, *entry.function, !options_.run_tests, settings_, channel_));
    }

    // Joins the finished case's worker and reports its result; false when fail fast stops here.
    platform::Result<bool> finish(CompletedCase completed) {
        auto found = running_.find(completed.id);
        if (found != running_.end()) {
            found->second.join();
            running_.erase(found);
        }
        const bool stop = options_.fail_fast && completed.result.is_failure();
        TRY(reports_.case_finished(std::move(completed)));
        return !stop;
    }

    platform::Result<bool> run_serially(const std::vector<RunCase>& cases, const std::vector<std::size_t>& order) {
        for (const std::size_t id : order) {
            TRY(reports_.case_started(*cases[id].desc));
            start(id, cases[id]);
            // One case at a time: its worker is joined before its result is taken, which is then
            // waiting already, so the run loop wakes once per case instead of twice.
            running_.at(id).join();
            auto go_on = finish(channel_->receive());
            if (!go_on || !go_on.value()) return go_on;
        }
        return true;
    }

    platform::Result<bool> run_concurrently(const std::vector<RunCase>& cases, const std::vector<std::size_t>& order) {
        std::deque<SlowDeadline> deadlines;
        std::deque<SlowDeadline> limits;  // the case time limits, without isolation
        std::size_t next = 0;
        std::size_t pending = 0;
        while (next < order.size() || pending > 0) {
            while (pending < workers_ && next < order.size()) {
                const std::size_t id = order[next++];
                const auto deadline = Clock::now() + setup_.slow_after;
                TRY(reports_.case_started(*cases[id].desc));
                start(id, cases[id]);
                deadlines.push_back({id, deadline});
                if (settings_.live) limits.push_back({id, Clock::now() + *settings_.case_timeout});
                ++pending;
            }

            // Wake at each deadline to give the notice of the cases still running by then, and at
            // the time limit of a case.
            std::optional<CompletedCase> completed;
            while (!completed) {
                std::optional<Clock::time_point> wake;
                if (!deadlines.empty() && workers_ > 1) wake = deadlines.front().at;
                if (!limits.empty() && (!wake || limits.front().at < *wake)) wake = limits.front().at;
                if (!wake) {
                    completed = channel_->receive();
                    break;
                }
                completed = channel_->receive_until(*wake);
                const auto now = Clock::now();
                while (!deadlines.empty() && deadlines.front().at <= now) {
                    const std::size_t id = deadlines.front().id;
                    deadlines.pop_front();
                    if (running_.contains(id) && workers_ > 1) TRY(reports_.case_slow(*cases[id].desc, setup_.slow_after));
                }
                while (!completed && !limits.empty() && limits.front().at <= now) {
                    const std::size_t id = limits.front().id;
                    limits.pop_front();
                    if (!running_.contains(id)) continue;
                    TRY(report_time_out(cases, order, next, id));
                    return false;
                }
            }

            --pending;
            auto go_on = finish(std::move(*completed));
            if (!go_on || !go_on.value()) return go_on;
        }
        return true;
    }

    // Reports the case `id` as failed by its time limit, with what it printed so far; every other
    // case still running and every case not started as not run.
    platform::Result<void> report_time_out(const std::vector<RunCase>& cases, const std::vector<std::size_t>& order,
                                           std::size_t next, std::size_t id) {
        timed_out_ = true;
        CompletedCase late = result_without_run(id, *cases[id].desc, CaseResult::Kind::failed_with_message);
        late.result.message = "the case was still running after " + std::to_string(settings_.case_timeout->count()) +
                              " seconds (" + std::string(kCaseTimeoutVar) +
                              "); a case's thread cannot be stopped, so the run ends here";
        late.ending = failure_of(SharedText(late.result.message), {});
        late.captured_output = SharedText(settings_.live->contents(id));
        late.run_time = *settings_.case_timeout;
        TRY(reports_.case_finished(std::move(late)));
        const auto not_run = [&](std::size_t other, std::string_view why) -> platform::Result<void> {
            CompletedCase skipped = result_without_run(other, *cases[other].desc, CaseResult::Kind::ignored);
            skipped.desc.ignore_message = std::string(why);
            return reports_.case_finished(std::move(skipped));
        };
        for (const auto& [other, thread] : running_) {
            if (other != id) TRY(not_run(other, "not run to its end: the run ended when another case ran out of time"));
        }
        // Each still has its start event, as every case a report hears of does.
        for (std::size_t i = next; i < order.size(); ++i) {
            TRY(reports_.case_started(*cases[order[i]].desc));
            TRY(not_run(order[i], "not run: the run ended when a case ran out of time"));
        }
        return {};
    }

    ReportFanOut& reports_;
    const TestOptions& options_;
    const RunSetup& setup_;
    std::size_t workers_;
    WorkerSettings settings_;
    std::shared_ptr<ResultChannel> channel_ = std::make_shared<ResultChannel>();
    bool timed_out_ = false;
    std::map<std::size_t, platform::Thread> running_;
};

}  // namespace

platform::Result<bool> run_tests(const TestOptions& options, const std::vector<CaseEntry>& table,
                                 const RunSetup& setup) {
    // Known before the writer is made: the writer needs to know whether several workers run.
    const std::size_t workers = worker_count(options);
    auto files = open_report_files(options, false);
    if (!files) return files.error();
    ReportFanOut reports(setup.make_writer ? setup.make_writer(workers) : make_stdout_report_writer(options, false, workers),
                         std::move(files).value(), options.show_output);

    const Prepared prepared = prepare(table, options);
    const std::size_t count = prepared.cases.size() + prepared.benches.size();
    reports.set_filtered_out(table.size() - count);
    const auto seed = shuffle_seed(options);
    TRY(reports.run_started(count, seed));
    const std::vector<std::size_t> order = run_order(prepared.cases, seed);

    Scheduler scheduler(reports, options, setup, workers);
    auto completed_all = scheduler.run_cases(prepared.cases, order);
    if (!completed_all) return completed_all.error();
    if (scheduler.timed_out()) {
        // The case that ran out of time still runs and cannot be stopped: the run ends as an
        // interrupt ends it, once the reports are whole (homes and temporary files removed, trees
        // ended), with the failure status.
        const auto finished = reports.finish();
        if (!finished) return finished.error();
        platform::run_interrupt_cleanup();
        std::fflush(nullptr);
        std::_Exit(kFailureExitStatus);
    }
    if (completed_all.value() && options.run_benchmarks) {
        TRY(scheduler.run_benches(prepared.benches, prepared.cases.size()));
    }
    return reports.finish();
}

}  // namespace caserun
