// The terminfo terminal kind of report output: colors by a terminal description's strings.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "caserun/platform/console/terminfo.hpp"
#include "caserun/run/terminal/report_output.hpp"

namespace caserun {

// The description used when TERM names no known terminal but MSYSCON is "mintty.exe":
// 8 colors, setaf ESC "[3" digit "m", setab ESC "[4" digit "m", sgr0 ESC "[0m".
platform::TermDescription mintty_description();

// Writes text to `sink` (standard output by default) and colors with the description's
// "setaf", resetting with the first of "sgr0", "sgr", "op" it has. The color count is "colors"
// when both "setaf" and "setab" are present, else 0. A description whose reset, or "setaf" for
// any color, is too long to expand (kMaxTerminfoExpansion) gives no color at all: the color
// count is 0 and the reset writes nothing.
class TerminfoOutput final : public ReportOutput {
public:
    using Sink = std::function<platform::Result<void>(std::string_view)>;

    explicit TerminfoOutput(platform::TermDescription description, Sink sink = {});

    platform::Result<void> write(std::string_view text) override;
    platform::Result<void> flush() override { return {}; }
    bool is_terminal_object() const override { return true; }
    // Bright colors 8 to 15 fall back to 0 to 7 when the terminal has fewer colors; a color
    // still beyond the count writes nothing.
    platform::Result<void> set_foreground(std::uint8_t color) override;
    // A color or reset string that cannot be expanded is an I/O error (InvalidData).
    platform::Result<void> reset_colours() override;

    int color_count() const { return color_count_; }

private:
    using Capability = std::map<std::string, std::string>::value_type;

    // The color "setaf" is given for `color`, or nothing when the color is beyond the count.
    std::optional<int> chosen_color(std::uint8_t color) const;
    // The first of "sgr0", "sgr" and "op" the description has, with its name.
    const Capability* reset_capability() const;

    platform::TermDescription description_;
    Sink sink_;
    int color_count_ = 0;
    bool resets_ = true;
};

}  // namespace caserun
