// The color decision: whether the console reports color their words.
#include "caserun/run/terminal/color.hpp"

namespace caserun {

bool color_enabled(ColorChoice choice, bool no_capture, bool no_color,
                    const std::function<bool()>& stdout_is_terminal) {
    switch (choice) {
        case ColorChoice::always: return true;
        case ColorChoice::never: return false;
        case ColorChoice::auto_: return !no_capture && !no_color && stdout_is_terminal();
    }
    return false;
}

}  // namespace caserun
