// The help text, checked byte for byte against its golden file.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/golden_file.hpp"
#include "caserun/run/help.hpp"

namespace {

TEST(HelpText, MatchesGolden) {
    golden::expect_file(std::string(GOLDEN_DIR) + "/help.txt", caserun::help_text("auto_pick_integration"));
}

TEST(HelpText, NamesTheProgramInTheUsageLine) {
    const std::string text = caserun::help_text("C:\\bin\\suite.exe");
    EXPECT_EQ(text.rfind("Usage: C:\\bin\\suite.exe [OPTIONS] [FILTERS...]\n\nOptions:\n", 0), 0u);
}

}  // namespace
