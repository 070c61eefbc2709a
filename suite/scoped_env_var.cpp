// The ZAV_HOME guard: points the suite's own ZAV_HOME at the isolated home, then restores it.
#include <exception>
#include <mutex>
#include <source_location>
#include <vector>

#include "suite/fixture.hpp"
#include "platform/debug_text.hpp"
#include "platform/environment.hpp"
#include "platform/interrupt.hpp"
#include "runner/failure.hpp"

namespace suite {

namespace {

constexpr std::string_view kName = "ZAV_HOME";

std::string set_message(std::string_view value, const platform::IoError& error) {
    return "failed to set environment variable `" + platform::debug_quote(kName) + "` to `" +
           platform::debug_quote(value) + "`: " + platform::display_string(error);
}

std::string remove_message(const platform::IoError& error) {
    return "failed to remove environment variable `" + platform::debug_quote(kName) +
           "`: " + platform::display_string(error);
}

std::string location_text(const std::source_location& where) {
    return std::string(where.file_name()) + ":" + std::to_string(where.line()) + ":" + std::to_string(where.column());
}

platform::Result<void> restore(const std::optional<std::string>& previous) {
    // The exact previous bytes come back, even when they are not valid text.
    return previous ? platform::set_env(kName, *previous) : platform::remove_env(kName);
}

// The previous values of the guards alive, oldest first, for an interrupt to put the oldest back.
// A guard changes the variable under the lock, which the interrupt's clean-up takes and keeps.
// Never destroyed: an interrupt may come while the process is already ending.
struct LiveGuards {
    std::mutex mutex;
    std::vector<const std::optional<std::string>*> previous;
};
LiveGuards& live_guards() {
    static auto* guards = [] {
        auto* made = new LiveGuards;
        platform::on_interrupt([made] {
            made->mutex.lock();  // kept until the process ends
            if (!made->previous.empty()) (void)restore(*made->previous.front());
        });
        return made;
    }();
    return *guards;
}

}  // namespace

ScopedEnvVar::ScopedEnvVar(std::string_view path) {
    LiveGuards& guards = live_guards();
    std::unique_lock lock(guards.mutex);
    previous_ = platform::get_env(kName);
    if (auto set = platform::set_env(kName, path); !set) {
        lock.unlock();
        runner::fail(set_message(path, set.error()));
    }
    guards.previous.push_back(&previous_);
}

ScopedEnvVar::~ScopedEnvVar() noexcept(false) {
    LiveGuards& guards = live_guards();
    std::unique_lock lock(guards.mutex);
    std::erase(guards.previous, &previous_);
    const auto restored = restore(previous_);
    lock.unlock();
    if (restored) return;
    const std::string message = previous_ ? set_message(*previous_, restored.error()) : remove_message(restored.error());
    // Throwing while the case already unwinds would end the process; report the failure instead.
    if (std::uncaught_exceptions() > 0) {
        runner::write_failure_report(message, location_text(std::source_location::current()));
        return;
    }
    runner::fail(message);
}

}  // namespace suite
