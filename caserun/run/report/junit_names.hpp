// The class name and name a JUnit document gives a case.
#pragma once

#include <string>
#include <utility>

#include "caserun/case.hpp"

namespace caserun {

// The class name and name of a case's testcase element: integration "integration" and the name;
// unit the part before the last "::" ("main" when there is none) and the part after it;
// doc_example the trimmed texts before and after " - " (the trimmed name for both when the name
// holds no " - "); unknown "unknown" and the name.
std::pair<std::string, std::string> junit_names(const CaseDescriptor& desc);

}  // namespace caserun
