// Descriptor helpers shared by the POSIX back end: the descriptor owner, whole writes without
// SIGPIPE, closing.
#pragma once

#include <string_view>
#include <utility>

#include "caserun/platform/error/result.hpp"

namespace caserun::platform::posix {

// A write to a pipe whose reader has gone raises SIGPIPE, whose default action ends the process.
// With the signal ignored the write fails with EPIPE instead, reported as BrokenPipe. A handler
// someone installed on purpose is left alone: it does not end the process either. Done once.
void ignore_sigpipe();

// Writes all bytes, retrying after interruption and partial writes. A write that takes nothing
// gives WriteZero "failed to write whole buffer"; one past the file-size limit FileTooLarge
// (SIGXFSZ is ignored first: signals_posix.hpp).
Result<void> write_all_fd(int fd, std::string_view bytes);

// Closes a descriptor (nothing for a negative one); never retried, since after EINTR the number
// may already be reused.
void close_fd(int fd);

// An open descriptor the holder closes; -1 holds none. Move-only.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Hands the descriptor on; the holder no longer closes it.
    int release() { return std::exchange(fd_, -1); }
    void reset() { close_fd(std::exchange(fd_, -1)); }

private:
    int fd_ = -1;
};

}  // namespace caserun::platform::posix
