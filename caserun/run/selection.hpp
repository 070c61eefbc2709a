// Which entries of a table a run or listing takes, in table order.
#pragma once

#include <vector>

#include "caserun/case.hpp"
#include "caserun/run/options.hpp"

namespace caserun {

// Filters, then skip values, then expected-failure exclusion, then the ignored-case rule, then
// the shard's part of what is left; keeps table order. Entries are copied; `ignore` may be cleared on the copies.
std::vector<CaseEntry> select_cases(const std::vector<CaseEntry>& table, const TestOptions& options);

}  // namespace caserun
