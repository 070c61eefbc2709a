// Table-driven cases: each row a case of its own, named table::row, and the checks of row names.
#include "caserun/table_cases.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "caserun/check.hpp"
#include "caserun/failure.hpp"
#include "caserun/platform/files/files.hpp"

namespace {

// Checks that each row of a table becomes a registered case of its own, and that bad row names are
// refused with a message. The two tables declared here land in the registry when the program
// starts, so the tests look their cases up by name and call the stored function directly, without
// a runner. The table bodies note the rows they ran in one shared vector, which the running test
// empties first. The last test goes round the registry and hands rows and a descriptor filled by
// hand to the expansion itself.
std::vector<std::string> ran;

struct Sum {
    const char* name;
    int a, b, total;
};
// The row "wrong" has to fail, since 1 + 1 is 2 and not 3; the other two hold.
const Sum sums[] = {{"zeros", 0, 0, 0}, {"negatives", -1, -2, -3}, {"wrong", 1, 1, 3}};
// Must stay directly above the table: __LINE__ + 1 names the very next line, and a line put
// between the two would make the place test fail.
constexpr unsigned kSumsLine = __LINE__ + 1;
CASERUN_TABLE(adds, sums, caserun::CaseKind::integration, caserun::tags("math")) {
    ran.push_back(row.name);
    CASERUN_CHECK_EQ(row.a + row.b, row.total);
}

// Filled after the table is declared: the rows are read when the table of cases is made.
struct Word {
    std::string name;
};
// Has to be defined above words_filled, because the objects of one file are initialised in the
// order they are written.
std::vector<Word> words;
CASERUN_TABLE(spells, words) { ran.push_back("spelled " + row.name); }
const bool words_filled = [] {
    words = {{"late"}, {"with blank"}};
    return true;
}();

const caserun::CaseEntry& declared(const std::string& name) {
    for (const auto& entry : caserun::registered_cases())
        if (entry.desc.name == name) return entry;
    // A misspelt name ends the test with a message here, where a reference to nothing could not be
    // returned.
    throw std::runtime_error("not declared: " + name);
}

TEST(TableCases, EachRowIsACaseOfItsOwnWithTheTablesPlaceAndOptions) {
    std::vector<std::string> names;
    for (const auto& entry : caserun::registered_cases()) names.push_back(entry.desc.name);
    // The list is complete and sorted by name, not by declaration: "zeros" is the first row of its
    // table but comes last of the three. A table added to this program has to be added here too.
    EXPECT_EQ(names, (std::vector<std::string>{"adds::negatives", "adds::wrong", "adds::zeros", "spells::late",
                                               "spells::with blank"}));
    std::string path = "tests/caserun/table_cases_test.cpp";
    for (char& c : path)
        if (c == '/') c = caserun::platform::path_separator();
    for (const char* name : {"adds::negatives", "adds::wrong", "adds::zeros"}) {
        const caserun::CaseDescriptor& desc = declared(name).desc;
        EXPECT_EQ(desc.source_path, path);
        EXPECT_EQ(desc.start_line, kSumsLine);
        // "CASERUN_TABLE(" is 14 characters long, so the name starts at column 15; "adds" has 4,
        // so the end, one past the last character, is 19.
        EXPECT_EQ(desc.start_col, 15u);  // the table's name inside "CASERUN_TABLE("
        EXPECT_EQ(desc.end_col, 19u);
        EXPECT_EQ(desc.kind, caserun::CaseKind::integration);
        EXPECT_EQ(desc.tags, std::vector<std::string>{"math"});
    }
    EXPECT_EQ(declared("spells::late").desc.kind, caserun::CaseKind::unit);
}

TEST(TableCases, EachRowRunsTheBodyWithItsRow) {
    ran.clear();
    const auto run = [](const std::string& name) { return std::get<caserun::CaseFunction>(declared(name).function)(); };
    EXPECT_EQ(run("adds::zeros"), std::nullopt);
    EXPECT_EQ(run("spells::with blank"), std::nullopt);
    testing::internal::CaptureStderr();  // the failure report
    EXPECT_THROW(run("adds::wrong"), caserun::CaseFailure);
    testing::internal::GetCapturedStderr();
    // "wrong" is in the list although its case threw, because the body notes the row before it
    // checks the sum.
    EXPECT_EQ(ran, (std::vector<std::string>{"zeros", "spelled with blank", "wrong"}));
}

caserun::TableRow row(std::string_view name) { return caserun::TableRow{name, caserun::wrap_case([] {})}; }

TEST(ExpandTable, BadRowNamesAreNamedWithTheTablesPlaceAndTheRow) {
    caserun::CaseDescriptor table;
    table.name = "parses";
    table.source_path = "t.cpp";
    table.start_line = 12;
    table.start_col = 15;
    const struct {
        std::vector<caserun::TableRow> rows;
        std::string problem;
    } cases[] = {
        {{}, "the table `parses` at t.cpp:12:15 has no rows"},
        {{row("one"), row("")}, "the table `parses` at t.cpp:12:15 has a row without a name (row 2, counting from 1)"},
        {{row("one"), row("two"), row("three"), row("two")},
         "the table `parses` at t.cpp:12:15 has two rows named `two` (rows 2 and 4, counting from 1)"},
        {{row("line\nfeed")},
         "the table `parses` at t.cpp:12:15 has a row whose name \"line\\nfeed\" holds a control character (row 1, "
         "counting from 1)"},
        {{row("del\x7f")},
         "the table `parses` at t.cpp:12:15 has a row whose name \"del\\u{7f}\" holds a control character (row 1, "
         "counting from 1)"},
    };
    for (const auto& c : cases) {
        // Starts empty for each problem, so that a refused table can be seen to add nothing, not
        // even the good rows ahead of the bad one.
        std::vector<caserun::CaseEntry> out;
        EXPECT_EQ(caserun::table_detail::expand_table(table, c.rows, out), c.problem);
        EXPECT_TRUE(out.empty()) << c.problem;
    }

    // Names beyond identifiers are fine, each row after the cases already there.
    std::vector<caserun::CaseEntry> out(1);
    ASSERT_EQ(caserun::table_detail::expand_table(table, {row("a b"), row("ü::x")}, out), std::nullopt);
    // One entry was there before and two rows were added, so the new ones are at 1 and 2.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1].desc.name, "parses::a b");
    EXPECT_EQ(out[2].desc.name, "parses::ü::x");
    EXPECT_EQ(out[2].desc.start_line, 12u);
}

}  // namespace
