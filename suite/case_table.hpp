// The suite's table of cases, in ascending byte order of name.
#pragma once

#include <vector>

#include "caserun/case.hpp"

namespace suite {

const std::vector<caserun::CaseEntry>& case_table();

}  // namespace suite
