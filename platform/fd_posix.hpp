// Descriptor helpers shared by the POSIX back end: whole writes without SIGPIPE, closing.
#pragma once

#include <string_view>

#include "platform/result.hpp"

namespace platform::posix {

// A write to a pipe whose reader has gone raises SIGPIPE, whose default action ends the process.
// With the signal ignored the write fails with EPIPE instead, reported as BrokenPipe. A handler
// someone installed on purpose is left alone: it does not end the process either. Done once.
void ignore_sigpipe();

// Writes all bytes, retrying after interruption and partial writes.
Result<void> write_all_fd(int fd, std::string_view bytes);

// Closes a descriptor; never retried, since after EINTR the number may already be reused.
void close_fd(int fd);

}  // namespace platform::posix
