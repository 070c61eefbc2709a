// Platform-independent console helpers.
#include "caserun/platform/console/console.hpp"

namespace caserun::platform {

bool is_msys_pty_pipe_name(std::string_view pipe_name) {
    // The system reports a pipe's name with a leading backslash ("\msys-...-pty0-from-master").
    while (!pipe_name.empty() && (pipe_name.front() == '\\' || pipe_name.front() == '/')) pipe_name.remove_prefix(1);
    const bool emulator = pipe_name.starts_with("msys-") || pipe_name.starts_with("cygwin-");
    return emulator && pipe_name.find("-pty") != std::string_view::npos;
}

}  // namespace caserun::platform
