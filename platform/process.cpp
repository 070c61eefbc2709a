// Platform-independent parts of child processes: pipe-end moves and the exit status text.
#include "process.hpp"

namespace platform {

PipeEnd& PipeEnd::operator=(PipeEnd&& other) noexcept {
    if (this != &other) {
        close();
        native_ = std::exchange(other.native_, -1);
    }
    return *this;
}

std::string debug_string(const ExitStatus& status) {
    if (status.signal) return "ExitStatus(ExitStatus(signal: " + std::to_string(*status.signal) + "))";
    return "ExitStatus(ExitStatus(" + std::to_string(status.code) + "))";
}

}  // namespace platform
