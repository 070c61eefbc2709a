// The suite's case table: stored order, the descriptors' fixed fields, and where each case is declared.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "suite/case_table.hpp"

namespace {

// Checks the suite's case table as plain data, without running a case. The first test pins the
// names, their order and the descriptor fields that are the same for all entries. The second opens
// the source file each descriptor points to and cuts the name out by its recorded position, so a
// descriptor that no longer matches its source fails here.
TEST(CaseTable, FourIntegrationCasesInAscendingNameOrder) {
    const auto& table = suite::case_table();
    std::vector<std::string> names;
    for (const auto& entry : table) {
        names.push_back(entry.desc.name);
        EXPECT_EQ(entry.desc.kind, caserun::CaseKind::integration) << entry.desc.name;
        EXPECT_FALSE(entry.desc.ignore);
        EXPECT_FALSE(entry.desc.ignore_message);
        EXPECT_EQ(entry.desc.expected_failure.mode, caserun::ExpectedFailure::Mode::none);
        EXPECT_FALSE(entry.desc.compile_fail || entry.desc.compile_only);
        EXPECT_TRUE(std::holds_alternative<caserun::CaseFunction>(entry.function));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"coexists_with_velorance_reorientation_on_clear",
                                               "emits_auto_pick_on_clean_startup", "rejects_quenna_wrapper_agent_type",
                                               "rejects_silently_when_handoff_child"}));
    // Checked apart from the list above, so that editing both the table and that list into a wrong
    // order still fails.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

// The recorded path, line and columns must point at the name in the real source file.
TEST(CaseTable, EachCaseRecordsWhereItsNameIsDeclared) {
    const std::filesystem::path root = std::filesystem::path(GOLDEN_DIR).parent_path().parent_path();
    for (const auto& entry : suite::case_table()) {
        const auto& desc = entry.desc;
        std::string relative = desc.source_path;
#ifdef _WIN32
        EXPECT_EQ(relative.find('/'), std::string::npos) << relative;
        std::replace(relative.begin(), relative.end(), '\\', '/');
#endif
        EXPECT_FALSE(std::filesystem::path(relative).is_absolute()) << relative;
        std::ifstream source(root / relative);
        ASSERT_TRUE(source) << relative;
        std::string line;
        // Lines count from 1: reading start_line times leaves exactly that line in the variable.
        for (std::uint64_t i = 0; i < desc.start_line; ++i) std::getline(source, line);
        ASSERT_EQ(desc.end_line, desc.start_line);
        // Keeps substr within the line. Columns count from 1 and end_col is one past the name:
        // columns 5 to 10 give substr(4, 5) and need at least 9 characters.
        ASSERT_GE(line.size(), desc.end_col - 1) << line;
        EXPECT_EQ(line.substr(desc.start_col - 1, desc.end_col - desc.start_col), desc.name) << line;
    }
}

}  // namespace
