// The Windows console kind of report output: colors by console text attributes.
#include "caserun/run/terminal/windows_console_output.hpp"

#include "caserun/platform/console/console.hpp"

namespace caserun {
namespace {

// Color number mod 8 to console bits (blue 1, green 2, red 4); the mapping is its own inverse.
constexpr std::uint8_t kBits[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

std::uint16_t color_to_attribute(std::uint8_t color) {
    return static_cast<std::uint16_t>(kBits[color % 8] | (color >= 8 ? 8 : 0));
}

std::uint8_t attribute_to_color(std::uint16_t bits) {
    return static_cast<std::uint8_t>(kBits[bits & 7] + ((bits & 8) != 0 ? 8 : 0));
}

WindowsConsoleOutput::WindowsConsoleOutput()
    : WindowsConsoleOutput(platform::console_text_attributes(), platform::write_stdout,
                    platform::set_console_text_attributes) {}

WindowsConsoleOutput::WindowsConsoleOutput(std::optional<std::uint16_t> attributes, Sink sink, SetAttributes set_attributes)
    : sink_(std::move(sink)), set_attributes_(std::move(set_attributes)) {
    if (attributes) {
        default_fg_ = attribute_to_color(*attributes & 0x0F);
        default_bg_ = attribute_to_color((*attributes >> 4) & 0x0F);
    }
    fg_ = default_fg_;
    bg_ = default_bg_;
}

platform::Result<void> WindowsConsoleOutput::set_foreground(std::uint8_t color) {
    fg_ = color;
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
    // Text already written must keep the color it was written in.
    (void)flush();
    set_attributes_(static_cast<std::uint16_t>(color_to_attribute(fg_) | (color_to_attribute(bg_) << 4)));
}

}  // namespace caserun
