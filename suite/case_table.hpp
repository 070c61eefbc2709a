// The suite's table of cases, in ascending byte order of name.
#pragma once

#include <vector>

#include "runner/case.hpp"

namespace suite {

const std::vector<runner::CaseEntry>& case_table();

}  // namespace suite
