// Standard output and error on POSIX: raw writes, and no Windows console.
#include "platform/console.hpp"
#include "platform/fd_posix.hpp"

#include <unistd.h>

namespace platform {

Result<void> write_stdout(std::string_view bytes) { return posix::write_all_fd(STDOUT_FILENO, bytes); }

Result<void> write_stderr(std::string_view bytes) { return posix::write_all_fd(STDERR_FILENO, bytes); }

bool stdout_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

std::optional<std::uint16_t> console_text_attributes() { return std::nullopt; }

void set_console_text_attributes(std::uint16_t) {}

bool has_windows_console() { return false; }

}  // namespace platform
