// Descriptor helpers shared by the POSIX back end: the owner seen as a descriptor, whole writes
// without SIGPIPE, closing.
#pragma once

#include <string_view>
#include <utility>

#include "caserun/platform/error/result.hpp"
#include "caserun/platform/system/owned_handle.hpp"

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

// The owner of a descriptor (platform/system/owned_handle.hpp) seen as an int; -1 holds none.
// Move-only.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : owned_(fd) {}
    explicit Fd(OwnedHandle owned) : owned_(std::move(owned)) {}

    int get() const { return static_cast<int>(owned_.get()); }
    bool valid() const { return owned_.is_open(); }
    // Hands the descriptor on; the holder no longer closes it.
    int release() { return static_cast<int>(owned_.release()); }
    // The owner itself, for a class of the layers above to hold.
    OwnedHandle take() { return std::move(owned_); }
    void reset() { owned_.reset(); }

private:
    OwnedHandle owned_;
};

// An owner's descriptor.
inline int fd_of(const OwnedHandle& owned) { return static_cast<int>(owned.get()); }

}  // namespace caserun::platform::posix
