// The traces alive on each thread, and the lines they add to a failure.
#include "caserun/trace.hpp"

#include <utility>

#include "caserun/failure_report.hpp"

namespace caserun {
namespace {

// A plain pointer, trivially destructible on purpose, as the capture target is: a thread_local
// with a destructor makes the MinGW runtime register a per-thread clean-up that can deadlock the
// process while it exits.
thread_local const Trace* t_innermost = nullptr;

}  // namespace

Trace::Trace(std::string text, std::source_location where)
    : text_(std::move(text)), location_(location_text(where)), outer_(t_innermost) {
    t_innermost = this;
}

Trace::~Trace() { t_innermost = outer_; }

std::string traced(std::string message) {
    for (const Trace* trace = t_innermost; trace != nullptr; trace = trace->outer_) {
        message += "\n  trace: ";
        message += trace->location_;
        message += ": ";
        message += trace->text_;
    }
    return message;
}

}  // namespace caserun
