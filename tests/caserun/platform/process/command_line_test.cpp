// Quoting arguments into a Windows command line.
#include "caserun/platform/process/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Quotes are needed for an empty argument and for one with a blank, tab, line feed or quote.
// Backslashes count only in front of a quote, and the added closing quote is one, so a run at the
// end is doubled in a quoted argument and left alone in a bare one.
TEST(CommandLine, QuotesOnlyWhatTheParserWouldSplitOrAlter) {
    struct Case {
        std::string argument;
        std::string quoted;
    };
    const std::vector<Case> cases = {
        {"plugin-session-start", "plugin-session-start"},
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"tab\there", "\"tab\there\""},
        {"line\nfeed", "\"line\nfeed\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"\"", "\"\\\"\""},
        {"C:\\dir\\file", "C:\\dir\\file"},                      // backslashes alone stay literal
        {"C:\\my dir\\", "\"C:\\my dir\\\\\""},                  // trailing backslash doubled
        {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},                      // two backslashes before a quote: five
        {"end\\\\", "end\\\\"},                                  // no quoting, nothing doubled
        {"x \\\\", "\"x \\\\\\\\\""},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
    };
    for (const auto& c : cases) EXPECT_EQ(caserun::platform::quote_command_line_argument(c.argument), c.quoted) << c.argument;
}

TEST(CommandLine, JoinsProgramAndArgumentsWithOneBlank) {
    // The program's path goes through the same quoting as the arguments.
    EXPECT_EQ(caserun::platform::join_command_line("C:\\tools\\vorn.exe", {"plugin-session-start"}),
              "C:\\tools\\vorn.exe plugin-session-start");
    // The empty argument must stay visible as a pair of quotes, or the parser would drop it and
    // the later ones would move up.
    EXPECT_EQ(caserun::platform::join_command_line("C:\\Program Files\\r.exe", {"", "--flag", "C:\\x\\vorn.exe"}),
              "\"C:\\Program Files\\r.exe\" \"\" --flag C:\\x\\vorn.exe");
    EXPECT_EQ(caserun::platform::join_command_line("prog", {}), "prog");
}

}  // namespace
