// Quoting arguments into a Windows command line.
#include "caserun/platform/process/windows_command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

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
    EXPECT_EQ(caserun::platform::join_command_line("C:\\tools\\vorn.exe", {"plugin-session-start"}),
              "C:\\tools\\vorn.exe plugin-session-start");
    EXPECT_EQ(caserun::platform::join_command_line("C:\\Program Files\\r.exe", {"", "--flag", "C:\\x\\vorn.exe"}),
              "\"C:\\Program Files\\r.exe\" \"\" --flag C:\\x\\vorn.exe");
    EXPECT_EQ(caserun::platform::join_command_line("prog", {}), "prog");
}

// The limit is on the final line in UTF-16 with its terminating NUL: quoting can double a run of
// backslashes, and a four-byte character is two units where a three-byte one is one.
TEST(CommandLine, ALineLongerThanWindowsTakesIsRefused) {
    using caserun::platform::kMaxCommandLineUnits;
    const auto repeat = [](std::string_view piece, std::size_t times) {
        std::string text;
        for (std::size_t i = 0; i < times; ++i) text += piece;
        return text;
    };
    const std::string program = "C:\\p.exe";  // 8 units and a blank before each argument
    const std::size_t room = kMaxCommandLineUnits - 1 - program.size() - 1;  // for one bare argument
    const struct {
        std::string argument;
        bool fits;
    } cases[] = {
        {std::string(room, 'a'), true},
        {std::string(room + 1, 'a'), false},
        {"a " + std::string(16376, '\\'), true},       // quoted, the backslashes doubled: 32756 units
        {"a " + std::string(16377, '\\'), false},      // 16 K characters that quoting makes 32 K
        {repeat("\xE2\x82\xAC", room), true},          // 3 bytes, one unit each: 98 K bytes, within
        {repeat("\xF0\x9F\x98\x80", 16378), true},     // 4 bytes, two units each
        {repeat("\xF0\x9F\x98\x80", 16379), false},
        {repeat("\xED\xA0\x80", room), true},          // an unpaired surrogate is one unit
    };
    for (const auto& c : cases) {
        const auto line = caserun::platform::windows_command_line(program, {c.argument});
        EXPECT_EQ(line.ok(), c.fits) << c.argument.size() << " bytes";
        if (line.ok()) {
            EXPECT_EQ(line.value(), caserun::platform::join_command_line(program, {c.argument}));
        } else {
            EXPECT_EQ(line.error().kind, caserun::platform::ErrorKind::InvalidInput);
            EXPECT_EQ(line.error().message,
                      "command line is too long (32768 UTF-16 units with its terminating nul; Windows takes at most 32767)");
        }
    }
    // Many short arguments add up, each with its blank.
    EXPECT_FALSE(caserun::platform::windows_command_line(program, std::vector<std::string>(16380, "a")).ok());
    EXPECT_TRUE(caserun::platform::windows_command_line(program, std::vector<std::string>(16379, "a")).ok());
}

}  // namespace
