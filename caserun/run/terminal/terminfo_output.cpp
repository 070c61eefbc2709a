// The terminfo terminal kind of report output: colours by a terminal description's strings.
#include "caserun/run/terminal/terminfo_output.hpp"

#include "caserun/platform/console/console.hpp"
#include "caserun/run/terminal/terminfo_expand.hpp"

namespace caserun {
namespace {

platform::IoError cannot_expand(std::string_view capability) {
    return platform::IoError::with_message(platform::ErrorKind::InvalidData,
                                           "cannot expand the terminal's " + std::string(capability));
}

}  // namespace

platform::TermDescription mintty_description() {
    platform::TermDescription description;
    description.numbers["colors"] = 8;
    description.strings["setaf"] = "\x1b[3%p1%dm";
    description.strings["setab"] = "\x1b[4%p1%dm";
    description.strings["sgr0"] = "\x1b[0m";
    return description;
}

TerminfoOutput::TerminfoOutput(platform::TermDescription description, Sink sink)
    : description_(std::move(description)), sink_(std::move(sink)) {
    if (!sink_) sink_ = platform::write_stdout;
    const auto colors = description_.numbers.find("colors");
    if (description_.strings.contains("setaf") && description_.strings.contains("setab") &&
        colors != description_.numbers.end())
        colour_count_ = colors->second;
}

platform::Result<void> TerminfoOutput::write(std::string_view text) { return sink_(text); }

platform::Result<void> TerminfoOutput::set_foreground(std::uint8_t colour) {
    int chosen = colour;
    if (chosen >= 8 && chosen <= 15 && chosen >= colour_count_) chosen -= 8;
    if (chosen >= colour_count_) return {};
    const auto expanded = expand_terminfo(description_.strings.at("setaf"), {chosen});
    if (!expanded) return cannot_expand("setaf");
    return sink_(strip_padding(*expanded));
}

platform::Result<void> TerminfoOutput::reset_colours() {
    for (const char* name : {"sgr0", "sgr", "op"}) {
        const auto found = description_.strings.find(name);
        if (found == description_.strings.end()) continue;
        const auto expanded = expand_terminfo(found->second);
        if (!expanded) return cannot_expand(name);
        return sink_(strip_padding(*expanded));
    }
    return {};
}

}  // namespace caserun
