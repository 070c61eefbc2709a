// Per-thread output capture: each case's buffer, the routing of the standard streams into it, and
// the writer of the failure report.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "caserun/shared_text.hpp"

namespace caserun {

// One case's captured output: appended to under a mutex by the case's threads. Its bytes are
// handed on without a copy, and a failure message written into it is held there only.
class CaptureBuffer : public std::enable_shared_from_this<CaptureBuffer> {
public:
    void append(std::string_view bytes);
    // Appends the pieces as one write: no other thread's output comes between them.
    void append(std::initializer_list<std::string_view> pieces);
    // Appends head, message and tail as one write and returns the message as it stands in the
    // buffer, which it shares. The message is taken over: when it has the room (its capacity
    // beyond its size) for what the buffer holds and for head and tail, its own bytes become the
    // buffer's, so that a large message is never copied (kReportRoom, failure.hpp).
    SharedText append_report(std::string_view head, std::string message, std::string_view tail);
    std::string contents() const;
    // Hands the bytes over, leaving the buffer empty; nothing is copied.
    SharedText take();

private:
    // The string to append `more` bytes to, made on the first write. Bytes a SharedText refers
    // to never move: when the string is shared and short of room, the buffer goes on in a copy.
    std::string& room_for(std::size_t more);

    mutable std::mutex mutex_;
    std::shared_ptr<std::string> bytes_;  // none until something is written
};

// Routes std::cout, std::cerr and std::clog through a stream buffer that writes to the calling
// thread's capture target when it has one, and straight to the process's standard output or
// error otherwise (unbuffered, so nothing waits in a buffer). Idempotent.
void install_output_routing();

// The calling thread's capture target, or null. The thread holds no ownership of its target: the
// caller of set_current_capture keeps the buffer alive while it is set (it must be owned by a
// shared_ptr).
std::shared_ptr<CaptureBuffer> current_capture();
void set_current_capture(const std::shared_ptr<CaptureBuffer>& target);

// Writes to the calling thread's capture target, or to standard error when it has none. The
// failure report goes through here.
void write_captured_or_stderr(std::string_view bytes);
// The pieces as one write, without joining them first when they go to a capture target.
void write_captured_or_stderr(std::initializer_list<std::string_view> pieces);

}  // namespace caserun
