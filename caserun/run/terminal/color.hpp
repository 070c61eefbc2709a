// The color decision: whether the console reports color their words.
#pragma once

#include <functional>

#include "caserun/run/test_options.hpp"

namespace caserun {

// always: on; never: off; auto: on only when capture is on (no_capture false), NO_COLOR asks for
// no color (no_color false) and stdout_is_terminal answers true. The terminal test is asked only
// when it matters.
bool color_enabled(ColorChoice choice, bool no_capture, bool no_color,
                    const std::function<bool()>& stdout_is_terminal);

}  // namespace caserun
