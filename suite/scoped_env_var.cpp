// The ZAV_HOME guard: points the suite's own ZAV_HOME at the isolated home, then restores it.
#include <exception>
#include <source_location>

#include "suite/fixture.hpp"
#include "platform/text/debug_text.hpp"
#include "platform/system/environment.hpp"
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

using runner::location_text;

platform::Result<void> restore(const std::optional<std::string>& previous) {
    // The exact previous bytes come back, even when they are not valid text.
    return previous ? platform::set_env(kName, *previous) : platform::remove_env(kName);
}

}  // namespace

ScopedEnvVar::ScopedEnvVar(std::string_view path) {
    // Taken before the change: an interrupt either waits for it and puts the value back, or has
    // begun already and the variable is left alone.
    auto slot = platform::reserve_undo();
    if (!slot) runner::fail("the run is being interrupted; ZAV_HOME is left as it is");
    previous_ = platform::get_env(kName);
    if (auto set = platform::set_env(kName, path); !set) runner::fail(set_message(path, set.error()));
    restore_ = slot->commit([previous = previous_] { (void)restore(previous); });
}

ScopedEnvVar::~ScopedEnvVar() noexcept(false) {
    platform::Result<void> restored;
    restore_.run([&] { restored = restore(previous_); });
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
