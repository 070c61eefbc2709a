// The ZAV_HOME guard: points the suite's own ZAV_HOME at the isolated home, then restores it.
#include <exception>
#include <source_location>

#include "suite/scoped_env_var.hpp"
#include "caserun/failure.hpp"
#include "caserun/platform/cleanup/interrupt.hpp"
#include "caserun/platform/text/debug_text.hpp"
#include "caserun/platform/system/environment.hpp"
#include "caserun/failure_report.hpp"

namespace suite {

namespace {

constexpr std::string_view kName = "ZAV_HOME";

std::string set_message(std::string_view value, const caserun::platform::IoError& error) {
    return "failed to set environment variable `" + caserun::platform::debug_quote(kName) + "` to `" +
           caserun::platform::debug_quote(value) + "`: " + caserun::platform::display_string(error);
}

std::string remove_message(const caserun::platform::IoError& error) {
    return "failed to remove environment variable `" + caserun::platform::debug_quote(kName) +
           "`: " + caserun::platform::display_string(error);
}

using caserun::location_text;

caserun::platform::Result<void> restore(const std::optional<std::string>& previous) {
    // The exact previous bytes come back, even when they are not valid text.
    return previous ? caserun::platform::set_env(kName, *previous) : caserun::platform::remove_env(kName);
}

}  // namespace

ScopedEnvVar::ScopedEnvVar(std::string_view path) {
    // Taken before the change: an interrupt either waits for it and puts the value back, or has
    // begun already and the variable is left alone.
    auto slot = caserun::platform::reserve_undo();
    if (!slot) {
        // The clean-up has begun: the case goes no further, and ends by the interrupt, not failed.
        caserun::platform::wait_if_interrupted();
        caserun::fail("the run is being interrupted; ZAV_HOME is left as it is");
    }
    previous_ = caserun::platform::get_env(kName);
    if (auto set = caserun::platform::set_env(kName, path); !set) caserun::fail(set_message(path, set.error()));
    restore_ = slot->commit([previous = previous_] { (void)restore(previous); });
}

ScopedEnvVar::~ScopedEnvVar() noexcept(false) {
    caserun::platform::Result<void> restored;
    restore_.run([&] { restored = restore(previous_); });
    if (restored) return;
    const std::string message = previous_ ? set_message(*previous_, restored.error()) : remove_message(restored.error());
    // Throwing while the case already unwinds would end the process; report the failure instead.
    if (std::uncaught_exceptions() > 0) {
        caserun::write_failure_report(message, location_text(std::source_location::current()));
        return;
    }
    caserun::fail(message);
}

}  // namespace suite
