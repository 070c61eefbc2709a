// The Windows console kind of report output: colors by console text attributes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "caserun/run/terminal/report_output.hpp"

namespace caserun {

// Console attribute bits of a color number (0 to 15): red and blue swap places against the
// color numbering, bit 3 is intensity.
std::uint16_t color_to_attribute(std::uint8_t color);
// The color number of four attribute bits (the inverse of color_to_attribute).
std::uint8_t attribute_to_color(std::uint16_t bits);

// Defaults come from the console's attributes when it was made (foreground from bits 0-3,
// background from bits 4-7), white on black when there were none. Every color change flushes
// what was written, then sets the attributes; a failing attribute call is ignored.
class WindowsConsoleOutput final : public ReportOutput {
public:
    using Sink = std::function<platform::Result<void>(std::string_view)>;
    using SetAttributes = std::function<void(std::uint16_t)>;

    // By default: platform::console_text_attributes(), standard output and
    // platform::set_console_text_attributes.
    WindowsConsoleOutput();
    WindowsConsoleOutput(std::optional<std::uint16_t> attributes, Sink sink, SetAttributes set_attributes);

    platform::Result<void> write(std::string_view text) override { return sink_(text); }
    platform::Result<void> flush() override { return {}; }
    bool is_terminal_object() const override { return true; }
    platform::Result<void> set_foreground(std::uint8_t color) override;
    platform::Result<void> reset_colours() override;

    std::uint8_t default_foreground() const { return default_fg_; }
    std::uint8_t default_background() const { return default_bg_; }

private:
    void apply();

    Sink sink_;
    SetAttributes set_attributes_;
    std::uint8_t default_fg_ = 7;
    std::uint8_t default_bg_ = 0;
    std::uint8_t fg_ = 7;
    std::uint8_t bg_ = 0;
};

}  // namespace caserun
