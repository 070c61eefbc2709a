// The clean-up of an interrupt: the undo list, run once.
#include "caserun/platform/cleanup/interrupt.hpp"

#include <chrono>
#include <mutex>
#include <thread>

#include "caserun/platform/cleanup/undo.hpp"

namespace caserun::platform {

namespace {

// Never destroyed: an interrupt may come while the process is already ending.
std::once_flag& cleanup_once() {
    static auto* once = new std::once_flag;
    return *once;
}

}  // namespace

void run_interrupt_cleanup() {
    std::call_once(cleanup_once(), [] { run_undo_steps(); });
}

void wait_if_interrupted() {
    if (!undo_begun()) return;
    while (true) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace caserun::platform
