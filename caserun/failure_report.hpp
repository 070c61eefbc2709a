// The failure report: where a case's failure is reported (one place for every ending), the
// report's lines, and the names of the runner's threads it gives.
#pragma once

#include <cstdint>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "caserun/case_failure.hpp"
#include "caserun/shared_text.hpp"

namespace caserun {

// A failure holding `message` (a SharedText taken from a std::string, or bytes of a captured
// output) at `location`.
CaseFailure failure_of(SharedText message, std::string location);

// The failure a case ends with, reported: the failures its non-fatal checks recorded on this
// thread (expectations.hpp) come first, merged with `message` at `location` as merged_failure()
// merges them; its report is written (write_failure_report) and the failure returned as the
// report holds it (its message the report's own bytes while capture is on). fail() throws what it
// returns; the worker reports every other ending of a case (a returned text, an exception) here.
// The message is taken over as fail() takes it.
CaseFailure report_case_failure(std::string message, std::string location);
// The same for a case that ends without a failure of its own (it returned, or skipped): its
// recorded failures merged and reported; nothing when none was recorded.
std::optional<CaseFailure> report_recorded_failures();

// Writes the failure report for a failure with `message` at `location` ("file:line:col") on the
// calling thread:
//   "\nthread '<name>' (<os id>) panicked at <location>:\n<message>\n"
// followed, in the first report of the process only and while backtraces are off, by
//   "note: run with `CASERUN_BACKTRACE=1` environment variable to display a backtrace\n"
// or by a stack backtrace when CASERUN_BACKTRACE asks for one (read once, at the first report).
// The report is handed over in one write. Once an interrupt's clean-up has begun
// (platform::undo_begun) nothing is written.
void write_failure_report(std::string_view message, std::string_view location);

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
