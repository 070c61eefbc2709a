// The Windows console kind of report output: colours by console text attributes.
#include "caserun/run/terminal/windows_console_output.hpp"

#include "caserun/platform/console/console.hpp"

namespace caserun {
namespace {

// Colour number mod 8 to console bits (blue 1, green 2, red 4); the mapping is its own inverse.
constexpr std::uint8_t kBits[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

std::uint16_t colour_to_attribute(std::uint8_t colour) {
    return static_cast<std::uint16_t>(kBits[colour % 8] | (colour >= 8 ? 8 : 0));
}

std::uint8_t attribute_to_colour(std::uint16_t bits) {
    return static_cast<std::uint8_t>(kBits[bits & 7] + ((bits & 8) != 0 ? 8 : 0));
}

WindowsConsoleOutput::WindowsConsoleOutput()
    : WindowsConsoleOutput(platform::console_text_attributes(), platform::write_stdout,
                    platform::set_console_text_attributes) {}

WindowsConsoleOutput::WindowsConsoleOutput(std::optional<std::uint16_t> attributes, Sink sink, SetAttributes set_attributes)
    : sink_(std::move(sink)), set_attributes_(std::move(set_attributes)) {
    if (attributes) {
        default_fg_ = attribute_to_colour(*attributes & 0x0F);
        default_bg_ = attribute_to_colour((*attributes >> 4) & 0x0F);
    }
    fg_ = default_fg_;
    bg_ = default_bg_;
}

platform::Result<void> WindowsConsoleOutput::set_foreground(std::uint8_t colour) {
    fg_ = colour;
    apply();
    return {};
}

platform::Result<void> WindowsConsoleOutput::reset_colours() {
    fg_ = default_fg_;
    bg_ = default_bg_;
    apply();
    return {};
}

void WindowsConsoleOutput::apply() {
    // Text already written must keep the colour it was written in.
    (void)flush();
    set_attributes_(static_cast<std::uint16_t>(colour_to_attribute(fg_) | (colour_to_attribute(bg_) << 4)));
}

}  // namespace caserun
