// The failure of a case: a message and where it happened.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace caserun {

// A failure: its message and the place it happened. What fail() throws after writing the failure
// report, what a non-fatal check records, and what a failed case's result carries to the reports.
// Deliberately not a std::exception, so that a case's own catch (const std::exception&) never
// swallows a failure.
//
// Copies share the message's bytes, which `held` keeps alive: while capture is on, the message of
// a reported failure is the one in the case's captured output, not a copy of it.
struct CaseFailure {
    std::string_view message;
    std::string location;  // "file:line:col", as the failure report gives it; empty when not known
    std::shared_ptr<const void> held;
};

}  // namespace caserun
