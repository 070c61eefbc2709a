// Case threads: the stack size setting, and threads that pass the capture target on.
#include "caserun/case_thread.hpp"

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>

#include "caserun/capture.hpp"
#include "caserun/decimal.hpp"
#include "caserun/expectations.hpp"
#include "caserun/failure_report.hpp"
#include "caserun/platform/system/environment.hpp"
#include "caserun/settings.hpp"

namespace caserun {

std::size_t stack_size_from_setting(const std::optional<std::string>& value) {
    constexpr std::size_t default_size = 2 * 1024 * 1024;
    if (!value) return default_size;
    const ParsedDecimal parsed = parse_decimal(*value);
    if (!parsed.value || *parsed.value == 0 || *parsed.value > std::numeric_limits<std::size_t>::max())
        return default_size;
    return std::max(static_cast<std::size_t>(*parsed.value), kStackFloor);
}

std::size_t thread_stack_size() {
    static const std::size_t size = stack_size_from_setting(platform::get_env_text(kMinStackVar));
    return size;
}

platform::Result<platform::Thread> spawn_thread(std::string name, std::function<void()> body) {
    auto target = current_capture();
    auto record = current_failure_record();
    const std::string os_name = name.empty() ? std::string("<unnamed>") : name;
    return platform::spawn_thread(
        os_name, thread_stack_size(),
        [target = std::move(target), record = std::move(record), name = std::move(name),
         body = std::move(body)]() mutable {
            set_current_capture(target);
            set_current_failure_record(record);
            if (!name.empty()) set_current_thread_name(name);
            // A failure on a helper thread ends only that thread, as it would a case's own
            // thread: fail() has written its report already; any other escape is reported here.
            try {
                body();
            } catch (const CaseFailure&) {
            } catch (const std::exception& error) {
                write_failure_report(error.what(), "<unknown>");
            } catch (...) {
                write_failure_report(kNonTextPayload, "<unknown>");
            }
            set_current_capture(nullptr);
            set_current_failure_record(nullptr);
        });
}

}  // namespace caserun
