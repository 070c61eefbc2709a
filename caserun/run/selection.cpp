// Which entries of a table a run or listing takes, in table order.
#include "caserun/run/selection.hpp"

#include <algorithm>

namespace caserun {
namespace {

// Selection tests entries in table order, drops one at the first test it fails and collects
// positions, not copies. Names match as substrings, or whole when exact is set. Sharding comes
// last because it counts places among the survivors, so shard processes need the same table and
// options for their parts to fit together.
bool matches(std::string_view pattern, std::string_view name, bool exact) {
    return exact ? name == pattern : name.find(pattern) != std::string_view::npos;
}

bool any_matches(const std::vector<std::string>& patterns, std::string_view name, bool exact) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& pattern) { return matches(pattern, name, exact); });
}

}  // namespace

std::vector<std::size_t> select_positions(const std::vector<CaseEntry>& table, const TestOptions& options) {
    std::vector<std::size_t> selected;
    for (std::size_t position = 0; position < table.size(); ++position) {
        const CaseDescriptor& desc = table[position].desc;
        // An empty filter list must let names through, yet any_matches returns false for an empty
        // list, hence the extra check; for skip, that false is already right.
        if (!options.filters.empty() && !any_matches(options.filters, desc.name, options.exact)) continue;
        if (any_matches(options.skip, desc.name, options.exact)) continue;
        if (options.exclude_should_panic && desc.expected_failure.mode != ExpectedFailure::Mode::none) continue;
        if (options.run_ignored == RunIgnored::only && !desc.ignore) continue;
        selected.push_back(position);
    }
    if (!options.shard) return selected;
    std::vector<std::size_t> in_shard;
    // The shard sees the place in selected, not the table position: with positions 0, 3, 4, 7
    // kept, shard 1 of 2 takes places 1 and 3, giving 3 and 7.
    for (std::size_t i = 0; i < selected.size(); ++i)
        if (options.shard->keeps(i)) in_shard.push_back(selected[i]);
    return in_shard;
}

bool ignored_after_selection(const CaseDescriptor& desc, const TestOptions& options) {
    return options.run_ignored == RunIgnored::no && desc.ignore;
}

std::vector<CaseEntry> select_cases(const std::vector<CaseEntry>& table, const TestOptions& options) {
    const std::vector<std::size_t> positions = select_positions(table, options);
    std::vector<CaseEntry> selected;
    selected.reserve(positions.size());
    for (const std::size_t position : positions) {
        selected.push_back(table[position]);
        // Only the copy's flag changes; the table keeps its own for later selections.
        selected.back().desc.ignore = ignored_after_selection(selected.back().desc, options);
    }
    return selected;
}

}  // namespace caserun
