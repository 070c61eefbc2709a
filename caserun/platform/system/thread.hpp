// Named OS threads with a chosen stack size, the thread id, and the processor count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "caserun/platform/error/result.hpp"

namespace caserun::platform {

// A joinable OS thread. Move-only; a Thread still joinable on destruction is joined.
class Thread {
public:
    Thread() = default;
    Thread(Thread&& other) noexcept;
    Thread& operator=(Thread&& other) noexcept;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    ~Thread();

    bool joinable() const;
    // Waits for the thread's body to return.
    void join();

private:
    friend Result<Thread> spawn_thread(const std::string& name, std::size_t stack_size, std::function<void()> body);
    // The OS thread's handle, held while the thread is joinable; join() waits, then frees it.
    // The body is the new thread's own and ends with it. Each platform defines State and the
    // one function that frees it.
    struct State;
    struct FreeState {
        void operator()(State* state) const;
    };
    using StatePtr = std::unique_ptr<State, FreeState>;
    StatePtr state_;
};

// Starts body on a new thread with the given stack size (bytes). The OS thread name is set to
// name where the platform allows it (cut to the platform's limit); the runner keeps the full name
// itself. The body must not let an exception escape. When the OS refuses the thread for its
// thread limit the error kind is WouldBlock.
Result<Thread> spawn_thread(const std::string& name, std::size_t stack_size, std::function<void()> body);

// The operating system's numeric id of the calling thread (gettid, GetCurrentThreadId).
std::uint64_t current_thread_id();

// The number of logical processors the OS reports, 0 when it reports none.
std::size_t available_parallelism();

}  // namespace caserun::platform
