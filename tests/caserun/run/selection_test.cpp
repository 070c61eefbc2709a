// Selection: filters, skip values, expected-failure exclusion and the ignored-case rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "caserun/run/selection.hpp"

namespace {

using caserun::CaseEntry;
using Names = std::vector<std::string>;

// Makes an entry whose name, ignore flag and expected-failure mode can be set freely. The function
// is only a filler, as the tests here select cases and never run them.
CaseEntry entry(std::string name, bool ignore = false,
                caserun::ExpectedFailure::Mode expected = caserun::ExpectedFailure::Mode::none) {
    CaseEntry e;
    e.desc.name = std::move(name);
    e.desc.ignore = ignore;
    e.desc.expected_failure.mode = expected;
    e.function = caserun::CaseFunction([] { return std::optional<std::string>(); });
    return e;
}

// The names overlap on purpose: two contain "rejects", two contain "_on_", and "clean" and "clear"
// each occur in just one.
const std::vector<CaseEntry> kSuite = {
    entry("coexists_with_velorance_reorientation_on_clear"),
    entry("emits_auto_pick_on_clean_startup"),
    entry("rejects_quenna_wrapper_agent_type"),
    entry("rejects_silently_when_handoff_child"),
};

Names names(const std::vector<CaseEntry>& entries) {
    Names out;
    for (const auto& e : entries) out.push_back(e.desc.name);
    return out;
}

// One row of the filter table. exact applies to filters and skip values alike, and what labels a
// failed row.
struct Case {
    std::string what;
    Names filters;
    Names skip;
    bool exact;
    Names expected;
};

// A case is kept if any filter matches, or if there are none, and is then dropped if any skip
// value matches. In the last row "_on_" keeps the first two names, "clear" drops the first of
// them, and "zzz" matches nothing.
TEST(SelectCases, FiltersAndSkipValuesKeepTableOrder) {
    const Names all = names(kSuite);
    const std::vector<Case> cases = {
        {"no filters", {}, {}, false, all},
        {"substring", {"rejects"}, {}, false, {all[2], all[3]}},
        {"exact needs the whole name", {"rejects"}, {}, true, {}},
        {"exact whole name", {all[1]}, {}, true, {all[1]}},
        {"any filter matches, table order kept", {"handoff", "clean"}, {}, false, {all[1], all[3]}},
        {"empty filter matches every name", {""}, {}, false, all},
        {"case-sensitive", {"REJECTS"}, {}, false, {}},
        {"skip by substring", {}, {"rejects_"}, false, {all[0], all[1]}},
        {"exact skip", {}, {"rejects_"}, true, all},
        {"filter then skip", {"_on_"}, {"clear", "zzz"}, false, {all[1]}},
    };
    for (const Case& c : cases) {
        caserun::TestOptions options;
        options.filters = c.filters;
        options.skip = c.skip;
        options.exact = c.exact;
        EXPECT_EQ(names(caserun::select_cases(kSuite, options)), c.expected) << c.what;
    }
}

TEST(SelectCases, ExpectedFailuresAndIgnoredCases) {
    using Mode = caserun::ExpectedFailure::Mode;
    // The ignore flag and the expected failure are independent of each other, so d carries both
    // and is affected by either option.
    const std::vector<CaseEntry> table = {
        entry("a_plain"),
        entry("b_ignored", true),
        entry("c_should_fail", false, Mode::any),
        entry("d_should_fail_with", true, Mode::containing),
    };

    caserun::TestOptions options;
    auto selected = caserun::select_cases(table, options);
    EXPECT_EQ(names(selected), (Names{"a_plain", "b_ignored", "c_should_fail", "d_should_fail_with"}));
    // By default an ignored case is still selected with its flag set, which leaves the run to
    // report it as ignored.
    EXPECT_TRUE(selected[1].desc.ignore);

    // Drops both expected-failure modes, any and containing, whether or not the case is ignored.
    options.exclude_should_panic = true;
    EXPECT_EQ(names(caserun::select_cases(table, options)), (Names{"a_plain", "b_ignored"}));

    options.exclude_should_panic = false;
    options.run_ignored = caserun::RunIgnored::only;
    selected = caserun::select_cases(table, options);
    EXPECT_EQ(names(selected), (Names{"b_ignored", "d_should_fail_with"}));
    // Cases asked for through run_ignored come back with the flag cleared, as otherwise the run
    // would report them as ignored instead of running them.
    for (const auto& e : selected) EXPECT_FALSE(e.desc.ignore) << e.desc.name;

    // Unlike only, yes keeps the ordinary cases too, and clears the flag on the ignored ones.
    options.run_ignored = caserun::RunIgnored::yes;
    selected = caserun::select_cases(table, options);
    EXPECT_EQ(selected.size(), 4u);
    for (const auto& e : selected) EXPECT_FALSE(e.desc.ignore) << e.desc.name;
    EXPECT_TRUE(table[1].desc.ignore);  // the table itself is left alone

    // --ignored on a table with no ignored case selects nothing.
    options.run_ignored = caserun::RunIgnored::only;
    EXPECT_TRUE(caserun::select_cases(kSuite, options).empty());
}

}  // namespace
