// A setting read from its text: the value, or the message that says why the text is not one.
#pragma once

#include <string>
#include <utility>
#include <variant>

#include "caserun/failure.hpp"

namespace caserun {

struct SettingError {
    // How the runner reports it: the runner's own settings whose rule is to end the runner (the
    // worker count, the shuffle seed, the time thresholds) end it abnormally with the message; the
    // test-environment protocol's settings are reported as a bad command line is, "error: " and
    // the message.
    enum class Report { ends_runner, as_error_message };

    std::string message;
    Report report = Report::ends_runner;
};

template <class T>
using SettingValue = std::variant<T, SettingError>;

// The value; for a malformed setting whose rule is to end the runner (the worker count, the
// shuffle seed, the time thresholds), the runner ends through fail() with the message.
template <class T>
T value_or_fail(SettingValue<T> read) {
    if (auto* error = std::get_if<SettingError>(&read)) fail(std::move(error->message));
    return std::get<T>(std::move(read));
}

}  // namespace caserun
