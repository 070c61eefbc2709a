// Standard output and error on POSIX: raw writes, and no Windows console.
#include "caserun/platform/console/console.hpp"
#include "caserun/platform/native/fd_posix.hpp"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace caserun::platform {

void hold_closed_standard_streams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // /dev/null opened the other way round: writing a read-only descriptor, or reading a
        // write-only one, fails with EBADF, just as on the closed stream.
        const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}

Result<void> write_stdout(std::string_view bytes) { return posix::write_all_fd(STDOUT_FILENO, bytes); }

Result<void> write_stderr(std::string_view bytes) { return posix::write_all_fd(STDERR_FILENO, bytes); }

Result<void> join_stderr_to_stdout() {
    if (::dup2(STDOUT_FILENO, STDERR_FILENO) < 0) return IoError::last_os_error();
    return {};
}

bool stdout_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

std::optional<std::uint16_t> console_text_attributes() { return std::nullopt; }

void set_console_text_attributes(std::uint16_t) {}

bool has_windows_console() { return false; }

}  // namespace caserun::platform
