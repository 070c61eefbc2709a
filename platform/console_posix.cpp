// Standard output and error on POSIX: raw writes, and no Windows console.
#include "console.hpp"

#include <cerrno>

#include <signal.h>
#include <unistd.h>

namespace platform {

namespace {

// A write to a pipe whose reader has gone raises SIGPIPE, whose default action ends the
// process. With the signal ignored the write fails with EPIPE instead, reported as BrokenPipe.
// A handler someone installed on purpose is left alone: it does not end the process either.
void ignore_sigpipe_once() {
    static const bool ignored = [] {
        struct sigaction current {};
        if (::sigaction(SIGPIPE, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return false;
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        return ::sigaction(SIGPIPE, &ignore, nullptr) == 0;
    }();
    (void)ignored;
}

Result<void> write_all_fd(int fd, std::string_view bytes) {
    ignore_sigpipe_once();
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return IoError::last_os_error();
        }
        if (n == 0) return IoError::with_message(ErrorKind::WriteZero, "failed to write whole buffer");
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace

Result<void> write_stdout(std::string_view bytes) { return write_all_fd(STDOUT_FILENO, bytes); }

Result<void> write_stderr(std::string_view bytes) { return write_all_fd(STDERR_FILENO, bytes); }

bool stdout_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

std::optional<std::uint16_t> console_text_attributes() { return std::nullopt; }

void set_console_text_attributes(std::uint16_t) {}

bool has_windows_console() { return false; }

}  // namespace platform
