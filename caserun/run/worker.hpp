// One case on its worker: the result channel, starting the case, its ending and the result rule.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "caserun/platform/system/thread.hpp"
#include "caserun/case.hpp"
#include "caserun/run/test_options.hpp"
#include "caserun/completed_case.hpp"
#include "caserun/case_failure.hpp"

namespace caserun {

// How a case function ended when it did not return normally: by a failure, or by
// caserun::skip(), which is no failure.
struct CaseEnding {
    CaseFailure failure;       // unless skipped: the failure, as its report holds it
    std::string payload_type;  // a failure by a payload that is not text: its demangled type
    std::optional<std::string> skip_reason;  // ended by caserun::skip(); no failure report was written
};

// Calls the case function on the calling thread and catches its abnormal ending. A returned
// failure text counts as an ending with that text. Every failure is reported by
// report_case_failure (failure_report.hpp): fail() has done so already; a returned failure text
// and any other exception escaping the case are reported here, at the place `desc` was declared
// (a std::exception carries its what(), anything else the non-text placeholder). The case's
// non-fatal checks record into a record made here: a case that returned with failures recorded
// ends with them (their report at the first one's place), and any other ending carries them
// before its own message; a case that skips after failures were recorded ends with them, as a
// failure.
std::optional<CaseEnding> call_case(const CaseFunction& function, const CaseDescriptor& desc);

// The result rule: a skipped case is ignored, whatever it expected; otherwise the case's expected
// failure and its ending give the result; then, when times
// are measured with error_on_excess, an ok result whose time reached the critical threshold of
// the case's kind becomes a time-limit failure.
CaseResult decide_result(const CaseDescriptor& desc, const std::optional<CaseEnding>& ending,
                         std::optional<std::chrono::nanoseconds> run_time,
                         const std::optional<TimeOptions>& time_options);

// A result that carries no output and no time: the case and the kind alone (an ignored case, a
// worker that could not report its own result).
CompletedCase result_without_run(std::size_t id, const CaseDescriptor& desc, CaseResult::Kind kind);

class CaptureBuffer;

// The capture buffers of the cases running now, by id, for a run that may have to report a case
// before it has ended (the case time limit without isolation). Thread-safe.
class LiveCaptures {
public:
    void add(std::size_t id, std::weak_ptr<CaptureBuffer> buffer);
    void remove(std::size_t id);
    // What the case has printed so far; empty when it is not running or not captured.
    std::string contents(std::size_t id) const;

private:
    mutable std::mutex mutex_;
    std::map<std::size_t, std::weak_ptr<CaptureBuffer>> buffers_;
};

struct WorkerSettings {
    bool capture = true;
    std::optional<TimeOptions> time_options;  // present when run times are measured
    std::size_t retries = 0;                   // how many more times a failing case runs
    bool isolation = false;                    // each try in a process of its own (case_process.hpp)
    std::optional<std::chrono::seconds> case_timeout = std::nullopt;  // how long a case may run
    std::shared_ptr<LiveCaptures> live = nullptr;  // where run_case shows its buffer while it runs
};

// What run_case sends for a case that ran for `run_time` and ended with `ending` (none: it
// returned), having printed `captured_output` (captured: capture was on, and its failure report
// is in it).
CompletedCase completed_case(std::size_t id, const CaseDescriptor& desc, std::optional<CaseEnding> ending,
                             std::chrono::nanoseconds run_time, const WorkerSettings& settings,
                             SharedText captured_output, bool captured);

// Runs one case on the calling thread with its own capture buffer and returns what the worker
// sends: the result, the run time, its abnormal ending and the captured output. A skipped case
// is sent as ignored, with no ending, its reason as its descriptor's ignore message. Once an
// interrupt's clean-up has begun, never returns (the case may have been cut short by it).
CompletedCase run_case(std::size_t id, const CaseDescriptor& desc, const CaseFunction& function,
                       const WorkerSettings& settings);

// Runs the case as run_case does (in a process of its own with settings.isolation), and again
// while it fails, up to settings.retries more times,
// each try with a fresh capture: the result is the last try's, with the failed ones before it in
// failed_tries.
CompletedCase run_case_tries(std::size_t id, const CaseDescriptor& desc, const CaseFunction& function,
                             const WorkerSettings& settings);

// The unbounded channel from the workers to the run loop.
class ResultChannel {
public:
    void send(CompletedCase completed);
    CompletedCase receive();
    // Waits until `deadline` at most; nothing when no result came by then.
    std::optional<CompletedCase> receive_until(std::chrono::steady_clock::time_point deadline);

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<CompletedCase> queue_;
};

// Starts a case whose result will arrive on `channel`, and returns its worker thread, which the
// caller joins once the result came (not joinable when the case needed none). The worker reads
// `desc` and `function` where they are: both must outlive the thread. The case runs as
// run_case_tries runs it. A case that must
// be ignored (force_ignore, or its ignore flag) gets the result ignored at once, without a
// thread. Otherwise the case runs on a new thread named after it, with thread_stack_size(); when
// the system refuses the thread for its thread limit, it runs on the calling thread before this
// returns. Any other refusal ends the runner through fail() with "failed to spawn thread to run
// test: {error}".
//
// Sending the result is the worker's last step: what runs after it, the destruction of the
// worker's copies, cannot fail short of ending the process (a destructor that throws calls
// std::terminate), so a worker never ends abnormally after its result went out.
platform::Thread start_case(std::size_t id, const CaseDescriptor& desc, const CaseFunction& function,
                            bool force_ignore, const WorkerSettings& settings, const std::shared_ptr<ResultChannel>& channel);

}  // namespace caserun
