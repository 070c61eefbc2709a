// The class name and name a JUnit document gives a case, by its kind.
#include "caserun/run/report/junit_names.hpp"

#include <gtest/gtest.h>

#include "tests/support/report_test_output.hpp"

namespace {

using report_test::integration_case;

// Runs a table of names through junit_names and checks both halves of the pair. Integration and
// unknown names stay whole, even with "::" in them, and the kind's word becomes the class. A unit
// name splits at its last "::", so "outer::inner::works" gives "outer::inner" and "works"; without
// one the class is "main". A doc example splits at its dash and is trimmed, and without a dash the
// trimmed name serves as both.
TEST(JunitNames, ClassNamesByKind) {
    const struct {
        caserun::CaseKind kind;
        const char* name;
        const char* class_name;
        const char* case_name;
    } cases[] = {
        {caserun::CaseKind::integration, "emits_auto_pick", "integration", "emits_auto_pick"},
        {caserun::CaseKind::integration, "a::b", "integration", "a::b"},
        {caserun::CaseKind::unit, "outer::inner::works", "outer::inner", "works"},
        {caserun::CaseKind::unit, "works", "main", "works"},
        {caserun::CaseKind::doc_example, " src/lib.rs  -  answer (line 4) ", "src/lib.rs", "answer (line 4)"},
        {caserun::CaseKind::doc_example, " no dash ", "no dash", "no dash"},
        {caserun::CaseKind::unknown, "x::y", "unknown", "x::y"},
    };
    for (const auto& c : cases) {
        auto desc = integration_case(c.name);
        // Replaces the kind integration_case set, so that one helper serves each row.
        desc.kind = c.kind;
        const auto [class_name, case_name] = caserun::junit_names(desc);
        EXPECT_EQ(class_name, c.class_name) << c.name;
        EXPECT_EQ(case_name, c.case_name) << c.name;
    }
}

}  // namespace
