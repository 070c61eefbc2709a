// Per-thread output capture and the runner's thread helper that passes the capture on.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error/result.hpp"
#include "platform/system/thread.hpp"

namespace runner {

// One case's captured output: appended to under a mutex by the case's threads.
class CaptureBuffer : public std::enable_shared_from_this<CaptureBuffer> {
public:
    void append(std::string_view bytes);
    // Appends the pieces as one write: no other thread's output comes between them.
    void append(std::initializer_list<std::string_view> pieces);
    std::string contents() const;
    // Moves the bytes out, leaving the buffer empty.
    std::string take();

private:
    mutable std::mutex mutex_;
    std::string bytes_;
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

// The smallest stack a case thread gets: twice the least on which a failing case of the suite
// still writes its report with a full backtrace. That least is 28 KiB in the optimised build and
// 40 KiB under AddressSanitizer, the hungriest; Windows reserves stacks in steps of 64 KiB. A
// smaller CASERUN_MIN_STACK is raised to it, so the run ends with a report, not a stack overflow.
inline constexpr std::size_t kStackFloor = 80 * 1024;

// The stack size a CASERUN_MIN_STACK value asks for: 2 MiB when it is absent, empty, 0 or not a
// decimal number that fits; at least kStackFloor.
std::size_t stack_size_from_setting(const std::optional<std::string>& value);

// The default stack size of case threads and of threads started through the helper: the size
// CASERUN_MIN_STACK asks for, read once, at the first call.
std::size_t thread_stack_size();

// Starts a thread that inherits the calling thread's capture target (and so prints into the same
// case's captured output). Use it for every thread a case starts. The thread's name for failure
// reports is `name`, or "<unnamed>" when empty.
platform::Result<platform::Thread> spawn_thread(std::string name, std::function<void()> body);

}  // namespace runner
