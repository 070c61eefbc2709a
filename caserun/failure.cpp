// fail(): a case's failure, reported where it happens, then thrown.
#include "caserun/failure.hpp"

#include <utility>

#include "caserun/failure_report.hpp"
#include "caserun/trace.hpp"

namespace caserun {

void fail(std::string message, std::source_location where) {
    // The thread's traces end the message; failures recorded before come first (report_case_failure).
    throw report_case_failure(traced(std::move(message)), location_text(where));
}

}  // namespace caserun
