// The color decision and the Windows console colors (attribute table, defaults, flush first).
#include <gtest/gtest.h>

#include "caserun/run/terminal/color.hpp"
#include "caserun/run/terminal/windows_console_output.hpp"

namespace {

using caserun::ColorChoice;

// always and never decide alone, even against no_color. auto_ gives color only on a terminal with
// both no_capture and no_color off, so either flag is enough to turn it off. The terminal check is
// passed as a callable.
TEST(ColorDecision, ByChoiceCaptureNoColorAndTerminal) {
    const struct {
        ColorChoice choice;
        bool no_capture;
        bool no_color;
        bool terminal;
        bool color;
    } cases[] = {
        {ColorChoice::always, false, false, false, true}, {ColorChoice::always, true, false, false, true},
        {ColorChoice::always, false, true, true, true},   {ColorChoice::never, false, false, true, false},
        {ColorChoice::never, true, false, true, false},   {ColorChoice::auto_, false, false, true, true},
        {ColorChoice::auto_, false, false, false, false}, {ColorChoice::auto_, true, false, true, false},
        {ColorChoice::auto_, true, false, false, false},  {ColorChoice::auto_, false, true, true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(caserun::color_enabled(c.choice, c.no_capture, c.no_color, [&] { return c.terminal; }), c.color)
            << static_cast<int>(c.choice) << c.no_capture << c.no_color << c.terminal;
}

// The console's own attribute bits, as Windows defines them.
constexpr std::uint16_t kConsoleBlue = 0x1;
constexpr std::uint16_t kConsoleGreen = 0x2;
constexpr std::uint16_t kConsoleRed = 0x4;
constexpr std::uint16_t kConsoleIntensity = 0x8;

// Color numbers have red as 1 and blue as 4, the console the other way round, so those two bits
// trade places while green (2) and intensity (8) stay. Color 6, which is 4 + 2, becomes 1 + 2 = 3,
// and color 9, which is 8 + 1, becomes 8 + 4 = 12.
TEST(ConsoleColors, ColorsBecomeTheConsoleBitsOfTheSameName) {
    const struct {
        std::uint8_t color;
        std::uint16_t attribute;
    } cases[] = {
        {0, 0},  // black
        {caserun::kRed, kConsoleRed},
        {caserun::kGreen, kConsoleGreen},
        {caserun::kYellow, kConsoleRed | kConsoleGreen},
        {4, kConsoleBlue},
        {6, kConsoleGreen | kConsoleBlue},  // cyan
        {7, kConsoleRed | kConsoleGreen | kConsoleBlue},  // white
        {9, kConsoleRed | kConsoleIntensity},  // bright red
        {15, kConsoleRed | kConsoleGreen | kConsoleBlue | kConsoleIntensity},  // bright white
    };
    for (const auto& c : cases) EXPECT_EQ(caserun::color_to_attribute(c.color), c.attribute) << int(c.color);
}

// Tries all 16 colors, so the two conversions must be exact inverses of each other.
TEST(ConsoleColors, AttributeBitsReadBackAsTheColor) {
    for (std::uint8_t color = 0; color < 16; ++color)
        EXPECT_EQ(caserun::attribute_to_color(caserun::color_to_attribute(color)), color) << int(color);
}

// Stands in for the console. Text and attribute changes go into one list, which makes their
// relative order visible.
struct Console {
    std::vector<std::string> events;
    // Both callbacks capture this, so the Console must outlive the output it makes and must not be
    // moved meanwhile.
    caserun::WindowsConsoleOutput make(std::optional<std::uint16_t> attributes) {
        return caserun::WindowsConsoleOutput(
            attributes,
            [this](std::string_view text) {
                events.push_back("write " + std::string(text));
                return caserun::platform::Result<void>();
            },
            [this](std::uint16_t value) { events.push_back("attributes " + std::to_string(value)); });
    }
};

TEST(ConsoleColors, DefaultsFromTheConsoleOrWhiteOnBlack) {
    Console console;
    // 0x1E: yellow (bits 6 + intensity) on blue (bit 1).
    const auto read = console.make(0x1E);
    // The low four bits are the foreground: 0xE is intensity 8, red 4 and green 2, which as a
    // color number is 8 + 1 + 2 = 11. The high four bits, 0x1, are blue, so the background is 4.
    EXPECT_EQ(read.default_foreground(), 11);
    EXPECT_EQ(read.default_background(), 4);
    // Without attributes to read, the defaults are 7 (white) on 0 (black).
    const auto none = console.make(std::nullopt);
    EXPECT_EQ(none.default_foreground(), 7);
    EXPECT_EQ(none.default_background(), 0);
}

// Setting a foreground must keep the console's own background, and a reset must bring back the
// attributes it started with.
TEST(ConsoleColors, SetAndResetApplyForegroundAndBackground) {
    Console console;
    auto output = console.make(0x1E);
    EXPECT_TRUE(output.is_terminal_object());
    ASSERT_TRUE(output.write("test x ... ").ok());
    ASSERT_TRUE(output.set_foreground(caserun::kRed).ok());
    ASSERT_TRUE(output.write("FAILED").ok());
    ASSERT_TRUE(output.reset_colours().ok());
    // 0x14 keeps the blue background in the high bits and puts plain red, 4, in the low ones. Each
    // text must come out before the next attribute change, or it would appear in the wrong color.
    const std::vector<std::string> expected = {"write test x ... ", "attributes " + std::to_string(0x14),
                                               "write FAILED", "attributes " + std::to_string(0x1E)};
    EXPECT_EQ(console.events, expected);
}

}  // namespace
