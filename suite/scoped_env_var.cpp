// The ZAV_HOME guard: points the suite's own ZAV_HOME at the isolated home, then restores it.
#include <exception>
#include <source_location>

#include "suite/fixture.hpp"
#include "platform/debug_text.hpp"
#include "platform/environment.hpp"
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

}  // namespace

ScopedEnvVar::ScopedEnvVar(std::string_view path) : previous_(platform::get_env(kName)) {
    if (auto set = platform::set_env(kName, path); !set) runner::fail(set_message(path, set.error()));
}

ScopedEnvVar::~ScopedEnvVar() noexcept(false) {
    // The exact previous bytes come back, even when they are not valid text.
    const auto restored = previous_ ? platform::set_env(kName, *previous_) : platform::remove_env(kName);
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
