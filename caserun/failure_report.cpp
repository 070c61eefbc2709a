// Reporting a case's failure, the failure report and the runner's thread names.
#include "caserun/failure_report.hpp"

#include <atomic>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "caserun/platform/diagnostics/backtrace.hpp"
#include "caserun/platform/cleanup/undo.hpp"
#include "caserun/platform/system/environment.hpp"
#include "caserun/platform/system/thread.hpp"
#include "caserun/capture.hpp"
#include "caserun/expectations.hpp"
#include "caserun/settings.hpp"

namespace caserun {
namespace {

// Trivially destructible on purpose: a thread_local with a destructor makes the MinGW runtime
// register a per-thread clean-up that can deadlock the process while it exits.
thread_local std::string_view t_thread_name;
thread_local bool t_thread_named = false;

enum class Backtrace { off, short_, full };

// Read at the first report and kept for the life of the process: later changes that cases make
// to the environment must not reach it.
Backtrace backtrace_setting() {
    static const Backtrace setting = [] {
        const auto value = platform::get_env_text(kBacktraceVar);
        if (!value || *value == "0") return Backtrace::off;
        if (*value == "full") return Backtrace::full;
        return Backtrace::short_;
    }();
    return setting;
}

std::atomic<bool> g_first_report_written{false};

}  // namespace

// A short backtrace leaves out every frame up to this one (the backtrace machinery) and from
// caserun_short_backtrace_begin outward (the runner below the case). Both must stay real frames:
// not inlined, and not turned into tail calls.
[[gnu::noinline]] std::string caserun_short_backtrace_end(bool full) {
    std::string trace = platform::capture_backtrace(full);
    asm volatile("" ::: "memory");
    return trace;
}

std::string current_thread_name() {
    return t_thread_named ? std::string(t_thread_name) : std::string("<unnamed>");
}

void set_current_thread_name(std::string_view name) {
    t_thread_name = name;
    t_thread_named = true;
}

namespace {

// What stands before and after the message in a failure report; none once an interrupt's
// clean-up has begun: a failure is then its doing (a tool it ended, a home it took away), not the
// case's, so nothing blames the case or its tool, and the interrupt ends the process.
struct ReportFrame {
    std::string head;
    std::string tail;
};

std::optional<ReportFrame> report_frame(std::string_view location) {
    if (platform::undo_begun()) return std::nullopt;
    const bool first = !g_first_report_written.exchange(true);
    const Backtrace backtrace = backtrace_setting();

    ReportFrame frame;
    frame.head = "\nthread '";
    frame.head += current_thread_name();
    frame.head += "' (";
    frame.head += std::to_string(platform::current_thread_id());
    frame.head += ") panicked at ";
    frame.head += location;
    frame.head += ":\n";
    frame.tail = "\n";
    if (backtrace != Backtrace::off) {
        frame.tail += caserun_short_backtrace_end(backtrace == Backtrace::full);
    } else if (first) {
        frame.tail += "note: run with `";
        frame.tail += kBacktraceVar;
        frame.tail += "=1` environment variable to display a backtrace\n";
    }
    return frame;
}

}  // namespace

// Handed over in one write, so that it cannot interleave with other output; the message, which
// can quote a large output, is not copied into a composed report on the way.
void write_failure_report(std::string_view message, std::string_view location) {
    if (const auto frame = report_frame(location)) write_captured_or_stderr({frame->head, message, frame->tail});
}

CaseFailure failure_of(SharedText message, std::string location) {
    return CaseFailure{message.view(), std::move(location), message.owner()};
}

namespace {

// Writes the report of `message` at `location` and answers the failure as the report holds it:
// with capture on, the message is taken into the captured output whole, and the failure shares it.
CaseFailure reported(std::string message, std::string location) {
    const auto frame = report_frame(location);
    if (!frame) return failure_of(SharedText(std::move(message)), std::move(location));
    if (const auto capture = current_capture())
        return failure_of(capture->append_report(frame->head, std::move(message), frame->tail), std::move(location));
    write_captured_or_stderr({frame->head, message, frame->tail});
    return failure_of(SharedText(std::move(message)), std::move(location));
}

}  // namespace

CaseFailure report_case_failure(std::string message, std::string location) {
    std::vector<CaseFailure> failures = take_recorded_failures();
    if (failures.empty()) return reported(std::move(message), std::move(location));
    failures.push_back(CaseFailure{message, location, nullptr});
    return reported(merged_message(failures), failures.front().location);
}

std::optional<CaseFailure> report_recorded_failures() {
    const std::vector<CaseFailure> failures = take_recorded_failures();
    if (failures.empty()) return std::nullopt;
    return reported(merged_message(failures), failures.front().location);
}

std::string location_text(std::string_view file, std::uint64_t line, std::uint64_t column) {
    std::string text(file);
    text += ':';
    text += std::to_string(line);
    text += ':';
    text += std::to_string(column);
    return text;
}

std::string location_text(const std::source_location& where) {
    return location_text(where.file_name(), where.line(), where.column());
}

}  // namespace caserun
