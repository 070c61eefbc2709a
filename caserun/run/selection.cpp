// Which entries of a table a run or listing takes, in table order.
#include "caserun/run/selection.hpp"

#include <algorithm>

namespace caserun {
namespace {

bool matches(std::string_view pattern, std::string_view name, bool exact) {
    return exact ? name == pattern : name.find(pattern) != std::string_view::npos;
}

bool any_matches(const std::vector<std::string>& patterns, std::string_view name, bool exact) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& pattern) { return matches(pattern, name, exact); });
}

}  // namespace

std::vector<CaseEntry> select_cases(const std::vector<CaseEntry>& table, const TestOptions& options) {
    std::vector<CaseEntry> selected;
    for (const CaseEntry& entry : table) {
        const CaseDescriptor& desc = entry.desc;
        if (!options.filters.empty() && !any_matches(options.filters, desc.name, options.exact)) continue;
        if (any_matches(options.skip, desc.name, options.exact)) continue;
        if (options.exclude_should_panic && desc.expected_failure.mode != ExpectedFailure::Mode::none) continue;
        if (options.run_ignored == RunIgnored::only && !desc.ignore) continue;
        selected.push_back(entry);
        if (options.run_ignored != RunIgnored::no) selected.back().desc.ignore = false;
    }
    if (!options.shard) return selected;
    std::vector<CaseEntry> in_shard;
    for (std::size_t position = 0; position < selected.size(); ++position)
        if (options.shard->keeps(position)) in_shard.push_back(std::move(selected[position]));
    return in_shard;
}

}  // namespace caserun
