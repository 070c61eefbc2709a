// The colour decision: whether the console reports colour their words.
#include "runner/terminal/colour.hpp"

namespace runner {

bool colour_enabled(ColorChoice choice, bool no_capture, const std::function<bool()>& stdout_is_terminal) {
    switch (choice) {
        case ColorChoice::always: return true;
        case ColorChoice::never: return false;
        case ColorChoice::auto_: return !no_capture && stdout_is_terminal();
    }
    return false;
}

}  // namespace runner
