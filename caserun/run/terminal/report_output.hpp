// ReportOutput: where a report writer writes, a terminal that can color words or plain output.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "caserun/platform/error/result.hpp"

namespace caserun {

// Color numbers: 0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white;
// 8 to 15 the bright forms.
inline constexpr std::uint8_t kRed = 1;
inline constexpr std::uint8_t kGreen = 2;
inline constexpr std::uint8_t kYellow = 3;

class ReportOutput {
public:
    virtual ~ReportOutput() = default;

    virtual platform::Result<void> write(std::string_view text) = 0;
    virtual platform::Result<void> flush() = 0;

    // True for the terminal kinds (terminfo terminal, Windows console), which can color.
    virtual bool is_terminal_object() const { return false; }
    virtual platform::Result<void> set_foreground(std::uint8_t /*color*/) { return {}; }
    virtual platform::Result<void> reset_colours() { return {}; }
};

// Makes the output for standard output, trying in order: a terminfo terminal for TERM; the
// built-in description when TERM has none and MSYSCON is "mintty.exe"; the Windows console;
// plain standard output.
std::unique_ptr<ReportOutput> make_stdout_output();

// Plain standard output, which never colors.
std::unique_ptr<ReportOutput> make_plain_stdout_output();

}  // namespace caserun
