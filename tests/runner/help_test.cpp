// The help text, checked byte for byte against its golden file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "runner/options.hpp"

namespace {

// Binary mode keeps line endings as they are on disk. A file that cannot be opened gives an empty
// string, so the golden test asserts non-empty text first.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(HelpText, MatchesGolden) {
    const std::string golden = read_file(std::string(GOLDEN_DIR) + "/help.txt");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(runner::help_text("auto_pick_integration"), golden);
}

TEST(HelpText, NamesTheProgramInTheUsageLine) {
    // rfind from position 0 can match only at the start.
    const std::string text = runner::help_text("C:\\bin\\suite.exe");
    EXPECT_EQ(text.rfind("Usage: C:\\bin\\suite.exe [OPTIONS] [FILTERS...]\n\nOptions:\n", 0), 0u);
}

}  // namespace
