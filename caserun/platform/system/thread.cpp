// The parts of threads every platform shares: moves, the joining destructor.
#include "caserun/platform/system/thread.hpp"

namespace caserun::platform {

Thread::Thread(Thread&& other) noexcept = default;

Thread& Thread::operator=(Thread&& other) noexcept {
    if (this != &other) {
        join();
        state_ = std::move(other.state_);
    }
    return *this;
}

Thread::~Thread() { join(); }

bool Thread::joinable() const { return state_ != nullptr; }

}  // namespace caserun::platform
