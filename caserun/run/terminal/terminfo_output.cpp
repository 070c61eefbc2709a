// The terminfo terminal kind of report output: colors by a terminal description's strings.
#include "caserun/run/terminal/terminfo_output.hpp"

#include "caserun/platform/console/console.hpp"
#include "caserun/run/terminal/terminfo_expand.hpp"

namespace caserun {
namespace {

// Turns color changes into escape strings from a terminal description and hands them, like plain
// text, to one sink. The constructor fixes the color count and whether resets are written, and the
// later calls rely on both. Each color or reset is expanded anew, stripped of its padding marks
// and then sent; a malformed string surfaces only there, as an error.
platform::IoError cannot_expand(std::string_view capability) {
    return platform::IoError::with_message(platform::ErrorKind::InvalidData,
                                           "cannot expand the terminal's " + std::string(capability));
}

}  // namespace

platform::TermDescription mintty_description() {
    platform::TermDescription description;
    description.numbers["colors"] = 8;
    // %p1 pushes the color and %d prints it, so color 1 gives ESC "[31m".
    description.strings["setaf"] = "\x1b[3%p1%dm";
    description.strings["setab"] = "\x1b[4%p1%dm";
    description.strings["sgr0"] = "\x1b[0m";
    return description;
}

TerminfoOutput::TerminfoOutput(platform::TermDescription description, Sink sink)
    : description_(std::move(description)), sink_(std::move(sink)) {
    // Calling an empty std::function throws, so the default must be in place before any write.
    if (!sink_) sink_ = platform::write_stdout;
    const auto colors = description_.numbers.find("colors");
    if (description_.strings.contains("setaf") && description_.strings.contains("setab") &&
        colors != description_.numbers.end())
        color_count_ = colors->second;
    // The description is judged whole, once: a terminal that would color some words and not
    // others, or could not be reset, is worse than one without color.
    const auto* reset = reset_capability();
    bool too_long = reset != nullptr && expand_terminfo(reset->second).problem == ExpandProblem::TooLong;
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end.
    for (int color = 0; color <= 255 && !too_long; ++color) {
        if (const auto chosen = chosen_color(static_cast<std::uint8_t>(color)))
            too_long = expand_terminfo(description_.strings.at("setaf"), {*chosen}).problem == ExpandProblem::TooLong;
    }
    if (too_long) {
        color_count_ = 0;
        resets_ = false;
    }
}

platform::Result<void> TerminfoOutput::write(std::string_view text) { return sink_(text); }

// With a count of 8, color 9 becomes 1 and color 200 gives nothing; with 16, color 9 stays 9. A
// value comes back only when the count is above 0, which means "setaf" exists, so callers may use
// at().
std::optional<int> TerminfoOutput::chosen_color(std::uint8_t color) const {
    int chosen = color;
    if (chosen >= 8 && chosen <= 15 && chosen >= color_count_) chosen -= 8;
    if (chosen >= color_count_) return std::nullopt;
    return chosen;
}

const TerminfoOutput::Capability* TerminfoOutput::reset_capability() const {
    for (const char* name : {"sgr0", "sgr", "op"}) {
        // The pointer refers into description_, so it holds only while that map keeps the entry.
        if (const auto found = description_.strings.find(name); found != description_.strings.end()) return &*found;
    }
    return nullptr;
}

platform::Result<void> TerminfoOutput::set_foreground(std::uint8_t color) {
    const auto chosen = chosen_color(color);
    if (!chosen) return {};
    const auto expanded = expand_terminfo(description_.strings.at("setaf"), {*chosen});
    if (!expanded.text) return cannot_expand("setaf");
    return sink_(strip_padding(*expanded.text));
}

platform::Result<void> TerminfoOutput::reset_colours() {
    const Capability* reset = resets_ ? reset_capability() : nullptr;
    if (reset == nullptr) return {};
    const auto expanded = expand_terminfo(reset->second);
    if (!expanded.text) return cannot_expand(reset->first);
    return sink_(strip_padding(*expanded.text));
}

}  // namespace caserun
