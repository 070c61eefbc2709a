// Platform-independent parts of child processes: moves, the waiting destructor, the status text.
#include "platform/process.hpp"

namespace platform {

PipeEnd& PipeEnd::operator=(PipeEnd&& other) noexcept {
    if (this != &other) {
        close();
        native_ = std::exchange(other.native_, -1);
    }
    return *this;
}

Child::Child(Child&& other) noexcept
    : stdin_pipe(std::move(other.stdin_pipe)),
      stdout_pipe(std::move(other.stdout_pipe)),
      stderr_pipe(std::move(other.stderr_pipe)),
      native_(std::exchange(other.native_, -1)) {}

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        stdin_pipe.close();
        stdout_pipe.close();
        stderr_pipe.close();
        if (native_ != -1) (void)wait();
        stdin_pipe = std::move(other.stdin_pipe);
        stdout_pipe = std::move(other.stdout_pipe);
        stderr_pipe = std::move(other.stderr_pipe);
        native_ = std::exchange(other.native_, -1);
    }
    return *this;
}

Child::~Child() {
    // Our pipe ends go first: a child blocked reading its input or writing a full output pipe
    // then sees end of input or a broken pipe and can end, instead of waiting for us forever.
    stdin_pipe.close();
    stdout_pipe.close();
    stderr_pipe.close();
    if (native_ != -1) (void)wait();
}

std::string debug_string(const ExitStatus& status) {
    if (status.signal) return "ExitStatus(ExitStatus(signal: " + std::to_string(*status.signal) + "))";
    return "ExitStatus(ExitStatus(" + std::to_string(status.code) + "))";
}

}  // namespace platform
