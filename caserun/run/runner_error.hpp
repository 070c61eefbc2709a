// The runner's own errors (a bad option, a bad setting), as values its entry shows.
#pragma once

#include <source_location>
#include <string>
#include <utility>
#include <variant>

#include "caserun/failure_report.hpp"

namespace caserun {

// Why the runner cannot go on, and how its entry shows it before it ends the process with the
// failure status.
struct RunnerError {
    enum class Shown {
        // "error: " and the message on standard error, as a bad command line is shown.
        as_error_line,
        // The failure report of an abnormal ending on standard error: the rule of the runner's
        // own settings that cannot be used (the worker count, the shuffle seed, the thresholds).
        as_failure_report,
    };

    std::string message;  // without the "error: " prefix
    Shown shown = Shown::as_error_line;
    std::string location;  // where the error was found ("file:line:col"), for a failure report
};

// An error shown as "error: " and the message.
inline RunnerError error_line(std::string message) {
    RunnerError error;
    error.message = std::move(message);
    return error;
}

// An error that ends the runner abnormally, found at `where`.
inline RunnerError abnormal_end(std::string message, std::source_location where = std::source_location::current()) {
    RunnerError error;
    error.message = std::move(message);
    error.shown = RunnerError::Shown::as_failure_report;
    error.location = location_text(where);
    return error;
}

// A setting read from its text: the value, or the error that says why the text is not one.
template <class T>
using SettingValue = std::variant<T, RunnerError>;

}  // namespace caserun
