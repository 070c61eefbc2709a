// What a case came to, as its worker sends it and every report reads it.
#include "caserun/completed_case.hpp"

namespace caserun {

std::string CompletedCase::note() const {
    if (result.kind != CaseResult::Kind::failed_with_message) return {};
    return "note: " + result.message;
}

}  // namespace caserun
