// The terminfo terminal output: color count, bright fallback, reset choice, the built-in
// description.
#include <gtest/gtest.h>

#include "caserun/run/terminal/terminfo_output.hpp"

namespace {

// Builds a terminal output from a hand-made description, calls its color and reset methods, and
// compares the collected bytes. The output's sink appends to the Written object that made it
// through a captured pointer, so that object must outlive the output and must not be moved
// meanwhile. Most tests start from one eight-color description and change or erase single entries
// before the output is made. What the description lacks shows up as calls that succeed and write
// nothing.
struct Written {
    std::string text;
    caserun::TerminfoOutput output(caserun::platform::TermDescription description) {
        // Pieces are appended in the order they arrive, so the tests see the whole text no matter
        // how the output splits its writes.
        return caserun::TerminfoOutput(std::move(description), [this](std::string_view piece) {
            text += piece;
            return caserun::platform::Result<void>();
        });
    }
};

// The reset string carries a padding mark on purpose: a test that writes it must find the mark
// gone from the text.
caserun::platform::TermDescription eight_colors() {
    caserun::platform::TermDescription description;
    description.numbers["colors"] = 8;
    description.strings["setaf"] = "\x1b[3%p1%dm";
    description.strings["setab"] = "\x1b[4%p1%dm";
    description.strings["sgr0"] = "\x1b[m\x0f$<2>";
    return description;
}

TEST(TerminfoOutput, ColorsWithinTheCountAndBrightOnesFallBack) {
    Written written;
    auto output = written.output(eight_colors());
    EXPECT_TRUE(output.is_terminal_object());
    EXPECT_EQ(output.color_count(), 8);
    ASSERT_TRUE(output.set_foreground(1).ok());
    // 10 is past the eight colors, so 8 is taken off and color 2 is written as 32.
    ASSERT_TRUE(output.set_foreground(10).ok());  // bright green on an 8-color terminal: green
    // Taking 8 off 16 would still leave 8, which is out of range, so nothing is written and the
    // call still succeeds.
    ASSERT_TRUE(output.set_foreground(16).ok());  // beyond the count: nothing
    ASSERT_TRUE(output.reset_colours().ok());
    ASSERT_TRUE(output.write("ok").ok());
    EXPECT_EQ(written.text, "\x1b[31m\x1b[32m\x1b[m\x0fok");
}

TEST(TerminfoOutput, BrightColorsStayOnSixteenColorTerminals) {
    auto description = eight_colors();
    // With a count of 16, color 10 reaches the string unchanged and takes its second branch: a 9
    // followed by 10 - 8 = 2. Had it fallen back to 2, the text would be 32 instead of 92.
    description.numbers["colors"] = 16;
    description.strings["setaf"] = "\x1b[%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m";
    Written written;
    auto output = written.output(description);
    ASSERT_TRUE(output.set_foreground(10).ok());
    EXPECT_EQ(written.text, "\x1b[92m");
}

TEST(TerminfoOutput, NoColorCountWithoutBothColorStrings) {
    // The description still says 8 colors, but losing either string brings the count to 0. Setting
    // a foreground then succeeds without output, even when the setaf string is the one still
    // there.
    for (const char* missing : {"setaf", "setab"}) {
        auto description = eight_colors();
        description.strings.erase(missing);
        Written written;
        auto output = written.output(description);
        EXPECT_EQ(output.color_count(), 0) << missing;
        ASSERT_TRUE(output.set_foreground(1).ok());
        EXPECT_EQ(written.text, "") << missing;
    }
}

TEST(TerminfoOutput, ResetUsesSgr0ThenSgrThenOp) {
    const struct {
        std::map<std::string, std::string> resets;
        std::string written;
    } cases[] = {
        {{{"sgr0", "A"}, {"sgr", "B"}, {"op", "C"}}, "A"},
        {{{"sgr", "%?%p1%t;7%;B"}, {"op", "C"}}, "B"},
        {{{"op", "C"}}, "C"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        auto description = eight_colors();
        // The shared description brings its own sgr0. Without this erase, the rows that leave it
        // out would never reach sgr or op.
        description.strings.erase("sgr0");
        for (const auto& [name, value] : c.resets) description.strings[name] = value;
        Written written;
        auto output = written.output(description);
        ASSERT_TRUE(output.reset_colours().ok());
        EXPECT_EQ(written.text, c.written);
    }
}

TEST(TerminfoOutput, UnexpandableStringsAreIoErrors) {
    auto description = eight_colors();
    // Both strings start with valid text before the bad operator. Nothing of it may be written,
    // since half an escape sequence would upset the terminal. Making the output succeeds; the
    // error comes from the call that needs the string.
    description.strings["sgr0"] = "\x1b[%z";
    description.strings["setaf"] = "\x1b[3%p1%";
    Written written;
    auto output = written.output(description);
    const auto reset = output.reset_colours();
    ASSERT_FALSE(reset.ok());
    EXPECT_EQ(reset.error().kind, caserun::platform::ErrorKind::InvalidData);
    EXPECT_FALSE(output.set_foreground(1).ok());
    EXPECT_EQ(written.text, "");
}

// A description is judged whole: when its reset, or its color string for any one color, is too
// long to expand, no color is written and nothing resets, as for a terminal without colors.
TEST(TerminfoOutput, AStringTooLongToExpandMeansNoColorAtAll) {
    const struct {
        const char* name;
        const char* value;
    } hostile[] = {
        {"setaf", "\x1b[3%p1%1000dm"},
        {"setaf", "\x1b[3%p1%.2000000000dm"},
        {"setaf", "%?%p1%{6}%=%t%9999d%e\x1b[3%p1%dm%;"},  // cyan only, which the reports never use
        {"setaf", "%?%p1%{9}%=%t%9999d%e\x1b[3%p1%dm%;"},  // a bright color on a 16-color terminal
        {"sgr0", "%:-1757717778s"},
    };
    for (const auto& h : hostile) {
        auto description = eight_colors();
        // The count of 16 keeps color 9 from falling back to 1, so the row whose long branch is
        // for 9 is really put to use.
        description.numbers["colors"] = 16;
        description.strings[h.name] = h.value;
        Written written;
        auto output = written.output(description);
        EXPECT_EQ(output.color_count(), 0) << h.value;
        // In the row where just color 6 is too long, these three would expand well on their own;
        // they must stay silent all the same. The calls report success, unlike those with a
        // malformed string.
        for (const std::uint8_t color : {1, 2, 9}) ASSERT_TRUE(output.set_foreground(color).ok()) << h.value;
        ASSERT_TRUE(output.reset_colours().ok()) << h.value;
        EXPECT_EQ(written.text, "") << h.value;
    }
}

TEST(TerminfoOutput, BuiltInMinttyDescription) {
    Written written;
    auto output = written.output(caserun::mintty_description());
    EXPECT_EQ(output.color_count(), 8);
    ASSERT_TRUE(output.set_foreground(3).ok());
    // Nine is a bright color on an eight-color description, so 9 - 8 = 1 is written as 31.
    ASSERT_TRUE(output.set_foreground(9).ok());
    ASSERT_TRUE(output.reset_colours().ok());
    EXPECT_EQ(written.text, "\x1b[33m\x1b[31m\x1b[0m");
    // No background is written above, so that string is checked in the description itself.
    EXPECT_EQ(caserun::mintty_description().strings.at("setab"), "\x1b[4%p1%dm");
}

}  // namespace
