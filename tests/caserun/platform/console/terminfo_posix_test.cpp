// Loading terminal descriptions from the system's terminfo database.
#include "caserun/platform/console/terminfo.hpp"

#include <gtest/gtest.h>

#include <curses.h>
#include <term.h>

namespace {

TEST(Terminfo, LoadsColorCapabilitiesUnexpanded) {
    const auto xterm = caserun::platform::load_term_description("xterm-256color");
    ASSERT_TRUE(xterm);
    EXPECT_EQ(xterm->numbers.at("colors"), 256);
    ASSERT_TRUE(xterm->strings.contains("setaf"));
    ASSERT_TRUE(xterm->strings.contains("setab"));
    // The stored form still holds its parameter marks, such as %p1 for the colour number; an
    // expanded one would have a fixed colour in their place.
    EXPECT_NE(xterm->strings.at("setaf").find("%p1"), std::string::npos) << "kept as stored, parameters unexpanded";
    EXPECT_EQ(xterm->strings.at("sgr0").substr(0, 1), "\x1b");
    EXPECT_TRUE(xterm->strings.contains("op"));
    // Capabilities the terminal lacks are left out of the map, not stored as empty texts, so
    // contains() is enough to ask for one.
    for (const auto& [name, value] : xterm->strings) EXPECT_FALSE(value.empty()) << name;
}

TEST(Terminfo, DescriptionWithoutColors) {
    const auto dumb = caserun::platform::load_term_description("dumb");
    ASSERT_TRUE(dumb);
    EXPECT_FALSE(dumb->strings.contains("setaf"));
    EXPECT_FALSE(dumb->numbers.contains("colors"));
}

TEST(Terminfo, UnknownNamesGiveNothingAndLeaveNoTerminal) {
    // curses keeps its current terminal in this global. Loading a description, whether it succeeds
    // or fails, must leave it as it was.
    TERMINAL* const before = cur_term;
    for (const char* name : {"no-such-terminal-here", "", "../../etc/passwd"})
        EXPECT_FALSE(caserun::platform::load_term_description(name)) << name;
    // The view is seven bytes long with a NUL after "xterm". Cut at the NUL it would name a
    // terminal that exists, so the whole name has to be looked at.
    EXPECT_FALSE(caserun::platform::load_term_description(std::string_view("xterm\0x", 7)));
    EXPECT_TRUE(caserun::platform::load_term_description("xterm"));
    EXPECT_EQ(cur_term, before);
}

}  // namespace
