// Ending a case (or the process) abnormally: fail(), its failure report, and thread names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

#include "caserun/shared_text.hpp"

namespace caserun {

// What fail() throws after writing the failure report. Deliberately not a std::exception, so
// that a case's own catch (const std::exception&) never swallows a failure. While capture is on,
// the message is the one in the case's captured output (shared, not a copy).
struct CaseFailure {
    SharedText message;
    std::string location;  // "file:line:col", as the failure report gives it
};

// Ends the calling case at once with `message` and a line for each trace alive on the thread
// (caserun/trace.hpp): writes the failure report (into the case's captured output while capture
// is on, otherwise to standard error), then throws CaseFailure.
// Outside a case (the main thread) the runner's entry turns it into exit status 101.
//
// The message is taken over: a message that keeps kReportRoom bytes of room (its capacity beyond
// its size) becomes part of the captured output as it is, so that however large it is, it is
// held once, by the captured output, and never copied.
[[noreturn]] void fail(std::string message, std::source_location where = std::source_location::current());

// The room a large failure message keeps for the report and the captured output around it.
inline constexpr std::size_t kReportRoom = 64 * 1024;

// Writes the failure report for a failure with `message` at `location` ("file:line:col") on the
// calling thread:
//   "\nthread '<name>' (<os id>) panicked at <location>:\n<message>\n"
// followed, in the first report of the process only and while backtraces are off, by
//   "note: run with `CASERUN_BACKTRACE=1` environment variable to display a backtrace\n"
// or by a stack backtrace when CASERUN_BACKTRACE asks for one (read once, at the first report).
// The report is handed over in one write. Once an interrupt's clean-up has begun
// (platform::undo_begun) nothing is written.
void write_failure_report(std::string_view message, std::string_view location);
// The same, taking the message over as fail() does (see there); returns the message, as it stands
// in the captured output while capture is on.
SharedText report_failure(std::string message, std::string_view location);

// A place in the source as every failure report and message gives it: "file:line:col".
std::string location_text(std::string_view file, std::uint64_t line, std::uint64_t column);
std::string location_text(const std::source_location& where);

// The calling thread's name as the runner knows it: the case name on a case's thread, "main" on
// the main thread (once marked), "<unnamed>" otherwise.
std::string current_thread_name();
// The text is not copied: it must outlive the thread's use of the name (a literal, or a string
// the thread's body owns).
void set_current_thread_name(std::string_view name);

// The placeholder message of a failure that carries no text.
inline constexpr std::string_view kNonTextPayload = "<non-text failure payload>";

}  // namespace caserun
