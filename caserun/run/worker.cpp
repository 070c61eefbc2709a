// One case on its worker: the result channel, starting the case, its ending and the result rule.
#include "caserun/failure.hpp"
#include "caserun/run/worker.hpp"

#include <exception>
#include <memory>
#include <utility>

#include "caserun/platform/text/debug_text.hpp"
#include "caserun/platform/diagnostics/demangle.hpp"
#include "caserun/platform/cleanup/interrupt.hpp"
#include "caserun/capture.hpp"
#include "caserun/case_thread.hpp"
#include "caserun/run/case_process.hpp"
#include "caserun/expectations.hpp"
#include "caserun/failure_report.hpp"
#include "caserun/skip.hpp"

namespace caserun {
namespace {

std::string declared_at(const CaseDescriptor& desc) {
    return location_text(desc.source_path, desc.start_line, desc.start_col);
}

CaseResult failed_with(std::string message) {
    return CaseResult{CaseResult::Kind::failed_with_message, std::move(message), 0};
}

}  // namespace

// The outer bound of a short backtrace: frames from here outward are the runner's own.
[[gnu::noinline]] std::optional<std::string> caserun_short_backtrace_begin(const CaseFunction& function) {
    auto result = function();
    asm volatile("" ::: "memory");
    return result;
}

namespace {

// A failure of the case that fail() did not report, reported at the case's declaration.
CaseEnding failed_at_declaration(std::string message, const CaseDescriptor& desc) {
    return CaseEnding{report_case_failure(std::move(message), declared_at(desc)), {}, std::nullopt};
}

std::optional<CaseEnding> call_and_catch(const CaseFunction& function, const CaseDescriptor& desc) {
    try {
        auto text = caserun_short_backtrace_begin(function);
        // A returned failure text is an ending like any other: its report says why the case
        // failed, where every report of the case shows it.
        if (text) return failed_at_declaration(std::move(*text), desc);
        // A case that returned fails at its end when its non-fatal checks recorded failures.
        if (auto recorded = report_recorded_failures()) return CaseEnding{std::move(*recorded), {}, std::nullopt};
        return std::nullopt;
    } catch (CaseFailure& failure) {
        return CaseEnding{std::move(failure), {}, std::nullopt};
    } catch (CaseSkipped& skipped) {
        // Failures its non-fatal checks recorded before the skip still fail the case.
        if (auto recorded = report_recorded_failures()) return CaseEnding{std::move(*recorded), {}, std::nullopt};
        return CaseEnding{{}, {}, std::move(skipped.reason)};
    } catch (const std::exception& error) {
        return failed_at_declaration(error.what(), desc);
    } catch (...) {
        CaseEnding ending = failed_at_declaration(std::string(kNonTextPayload), desc);
        // The placeholder alone, also after recorded failures: the report holds those.
        ending.failure.message = kNonTextPayload;
        ending.payload_type = platform::current_exception_type_name();
        return ending;
    }
}

}  // namespace

std::optional<CaseEnding> call_case(const CaseFunction& function, const CaseDescriptor& desc) {
    // The case's non-fatal checks record here, on this thread and on the threads it starts.
    const auto record = std::make_shared<FailureRecord>();
    const auto previous = current_failure_record();
    set_current_failure_record(record);
    auto ending = call_and_catch(function, desc);
    set_current_failure_record(previous);
    return ending;
}

CaseResult decide_result(const CaseDescriptor& desc, const std::optional<CaseEnding>& ending,
                         std::optional<std::chrono::nanoseconds> run_time,
                         const std::optional<TimeOptions>& time_options) {
    using Mode = ExpectedFailure::Mode;
    const ExpectedFailure& expected = desc.expected_failure;
    CaseResult result;
    if (ending && ending->skip_reason) {
        result.kind = CaseResult::Kind::ignored;
    } else if (expected.mode == Mode::none) {
        result.kind = ending ? CaseResult::Kind::failed : CaseResult::Kind::ok;
    } else if (!ending) {
        std::string message = "test did not panic as expected";
        if (!desc.source_path.empty()) message += " at " + declared_at(desc);
        result = failed_with(std::move(message));
    } else if (expected.mode == Mode::containing && !ending->payload_type.empty()) {
        result = failed_with("expected panic with string value,\n found non-string value: `" + ending->payload_type +
                             "`\n     expected substring: " + platform::debug_quote(expected.text));
    } else if (expected.mode == Mode::containing && ending->failure.message.find(expected.text) == std::string::npos) {
        result = failed_with("panic did not contain expected string\n      panic message: " +
                             platform::debug_quote(ending->failure.message) +
                             "\n expected substring: " + platform::debug_quote(expected.text));
    }
    if (result.kind == CaseResult::Kind::ok && run_time && time_options && time_options->error_on_excess &&
        *run_time >= time_options->thresholds_for(desc.kind).critical) {
        result.kind = CaseResult::Kind::failed_time_limit;
    }
    return result;
}

CompletedCase result_without_run(std::size_t id, const CaseDescriptor& desc, CaseResult::Kind kind) {
    CompletedCase completed;
    completed.id = id;
    completed.desc = desc;
    completed.result.kind = kind;
    return completed;
}

CompletedCase run_case(std::size_t id, const CaseDescriptor& desc, const CaseFunction& function,
                       const WorkerSettings& settings) {
    auto previous = current_capture();
    std::shared_ptr<CaptureBuffer> buffer;
    if (settings.capture) {
        buffer = std::make_shared<CaptureBuffer>();
        set_current_capture(buffer);
        if (settings.live) settings.live->add(id, buffer);
    }
    const auto start = std::chrono::steady_clock::now();
    auto ending = call_case(function, desc);
    // A case that ends once an interrupt's clean-up has begun may have been cut short by it (its
    // tool ended, its home taken away): that result is not one the case reached, so it is never
    // sent. The interrupt ends the process once its clean-up is done.
    platform::wait_if_interrupted();
    const std::chrono::nanoseconds run_time = std::chrono::steady_clock::now() - start;
    set_current_capture(std::move(previous));
    if (settings.live) settings.live->remove(id);

    return completed_case(id, desc, std::move(ending), run_time, settings, buffer ? buffer->take() : SharedText(),
                          buffer != nullptr);
}

CompletedCase completed_case(std::size_t id, const CaseDescriptor& desc, std::optional<CaseEnding> ending,
                             std::chrono::nanoseconds run_time, const WorkerSettings& settings,
                             SharedText captured_output, bool captured) {
    CompletedCase completed;
    completed.id = id;
    completed.desc = desc;
    completed.result = decide_result(desc, ending, run_time, settings.time_options);
    completed.run_time = run_time;
    if (ending && ending->skip_reason) {
        // Reported as an ignored case is, with the reason where its ignore message stands.
        if (!ending->skip_reason->empty()) completed.desc.ignore_message = std::move(*ending->skip_reason);
    } else if (ending) {
        completed.ending = std::move(ending->failure);
        completed.reported_in_output = captured;
    }
    completed.captured_output = std::move(captured_output);
    return completed;
}

void LiveCaptures::add(std::size_t id, std::weak_ptr<CaptureBuffer> buffer) {
    std::lock_guard lock(mutex_);
    buffers_[id] = std::move(buffer);
}

void LiveCaptures::remove(std::size_t id) {
    std::lock_guard lock(mutex_);
    buffers_.erase(id);
}

std::string LiveCaptures::contents(std::size_t id) const {
    std::shared_ptr<CaptureBuffer> buffer;
    {
        std::lock_guard lock(mutex_);
        const auto found = buffers_.find(id);
        if (found != buffers_.end()) buffer = found->second.lock();
    }
    return buffer ? buffer->contents() : std::string();
}

CompletedCase run_case_tries(std::size_t id, const CaseDescriptor& desc, const CaseFunction& function,
                             const WorkerSettings& settings) {
    const auto run_once = [&] {
        return settings.isolation ? run_case_in_process(id, desc, settings) : run_case(id, desc, function, settings);
    };
    CompletedCase completed = run_once();
    for (std::size_t retry = 0; retry < settings.retries && completed.result.is_failure(); ++retry) {
        CompletedCase next = run_once();
        next.failed_tries = std::move(completed.failed_tries);
        completed.failed_tries.clear();
        next.failed_tries.push_back(std::move(completed));
        completed = std::move(next);
    }
    completed.tries_allowed = settings.retries + 1;
    return completed;
}

void ResultChannel::send(CompletedCase completed) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(completed));
    }
    ready_.notify_one();
}

CompletedCase ResultChannel::receive() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return !queue_.empty(); });
    CompletedCase completed = std::move(queue_.front());
    queue_.pop_front();
    return completed;
}

std::optional<CompletedCase> ResultChannel::receive_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    if (!ready_.wait_until(lock, deadline, [this] { return !queue_.empty(); })) return std::nullopt;
    CompletedCase completed = std::move(queue_.front());
    queue_.pop_front();
    return completed;
}

platform::Thread start_case(std::size_t id, const CaseDescriptor& desc, const CaseFunction& function,
                            bool force_ignore, const WorkerSettings& settings, const std::shared_ptr<ResultChannel>& channel) {
    if (force_ignore || desc.ignore) {
        channel->send(result_without_run(id, desc, CaseResult::Kind::ignored));
        return {};
    }

    // By reference: a copy of the descriptor and the function per case costs more than the rest
    // of the hand-over; the run joins every worker before its entries go.
    auto work = [id, &desc, &function, settings, channel] {
        try {
            channel->send(run_case_tries(id, desc, function, settings));
        } catch (...) {
            // The run loop waits for exactly one result per started case: never leave it waiting.
            CompletedCase lost = result_without_run(id, desc, CaseResult::Kind::failed);
            lost.ending = failure_of(SharedText("the case's worker could not report its result"), {});
            channel->send(std::move(lost));
        }
    };

    auto thread = spawn_thread(desc.name, work);
    if (thread) return std::move(thread).value();
    if (thread.error().kind != platform::ErrorKind::WouldBlock)
        fail("failed to spawn thread to run test: " + platform::display_string(thread.error()));
    work();
    return {};
}

}  // namespace caserun
