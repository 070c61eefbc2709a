// Which entries of a table a run or listing takes, in table order.
#pragma once

#include <cstddef>
#include <vector>

#include "caserun/case.hpp"
#include "caserun/run/test_options.hpp"

namespace caserun {

// Filters, then skip values, then expected-failure exclusion, then the ignored-case rule, then
// the shard's part of what is left; keeps table order. The positions in `table` of the entries
// kept, which are not copied.
std::vector<std::size_t> select_positions(const std::vector<CaseEntry>& table, const TestOptions& options);

// The ignore flag of a selected entry as selection leaves it: cleared under --include-ignored
// and --ignored.
bool ignored_after_selection(const CaseDescriptor& desc, const TestOptions& options);

// The entries select_positions keeps, copied; `ignore` as ignored_after_selection gives it.
std::vector<CaseEntry> select_cases(const std::vector<CaseEntry>& table, const TestOptions& options);

}  // namespace caserun
