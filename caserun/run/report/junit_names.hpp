// The class name, name and group a JUnit document gives a case.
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

// The case's tags as its testcase element's group attribute gives them: in the order declared,
// joined by ","; empty (no attribute) for a case without tags.
std::string junit_group(const CaseDescriptor& desc);

}  // namespace caserun
