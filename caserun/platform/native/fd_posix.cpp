// Descriptor helpers shared by the POSIX back end.
#include "caserun/platform/native/fd_posix.hpp"
#include "caserun/platform/native/signals_posix.hpp"

#include <cerrno>

#include <signal.h>
#include <unistd.h>

namespace caserun::platform::posix {

// Writes go out in a loop until no bytes are left, with SIGPIPE and SIGXFSZ first set to ignored
// where they had their default action, so such failures come back through errno.
void ignore_sigpipe() {
    // Runs once per process, and a false result is kept too: a default action restored later is
    // not replaced again.
    static const bool done = [] {
        struct sigaction current {};
        if (::sigaction(SIGPIPE, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return false;
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        return ::sigaction(SIGPIPE, &ignore, nullptr) == 0;
    }();
    (void)done;
}

Result<void> write_all_fd(int fd, std::string_view bytes) {
    ignore_sigpipe();
    ignore_sigxfsz();
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return IoError::last_os_error();
        }
        if (n == 0) return IoError::with_message(ErrorKind::WriteZero, "failed to write whole buffer");
        // After a partial write only the rest is offered again: 10 bytes with 4 taken leave 6.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

void close_fd(int fd) {
    if (fd >= 0) ::close(fd);
}

}  // namespace caserun::platform::posix
