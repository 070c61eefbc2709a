// The clean-up of an interrupt: the registered actions, run once after every child tree ended.
#include "platform/interrupt.hpp"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/process.hpp"

namespace platform {

namespace {

// Never destroyed: an interrupt may come while the process is already ending.
struct Cleanup {
    std::mutex mutex;
    std::vector<std::function<void()>> actions;
    std::once_flag once;
    std::atomic<bool> begun{false};
};
Cleanup& cleanup() {
    static auto* state = new Cleanup;
    return *state;
}

}  // namespace

void on_interrupt(std::function<void()> action) {
    Cleanup& state = cleanup();
    std::lock_guard lock(state.mutex);
    state.actions.push_back(std::move(action));
}

void run_interrupt_cleanup() {
    Cleanup& state = cleanup();
    std::call_once(state.once, [&state] {
        state.begun = true;
        // The tools first: what they might still write must not land in a folder being removed.
        end_all_trees();
        std::lock_guard lock(state.mutex);
        for (const auto& action : state.actions) action();
    });
}

void wait_if_interrupted() {
    if (!cleanup().begun) return;
    while (true) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace platform
