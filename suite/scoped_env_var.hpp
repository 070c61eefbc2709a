// The ZAV_HOME guard: points the suite's own ZAV_HOME at the isolated home, then restores it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "caserun/platform/cleanup/undo.hpp"

namespace suite {

// Points the suite's own ZAV_HOME at a path for its lifetime, then restores the exact previous
// value (bytes), or removes the variable when it was absent. An interrupt of the run restores the
// value from before the oldest guard still alive; once its clean-up has begun, a new guard ends
// the case instead of changing the variable.
class ScopedEnvVar {
public:
    explicit ScopedEnvVar(std::string_view path);
    ScopedEnvVar(const ScopedEnvVar&) = delete;
    ScopedEnvVar& operator=(const ScopedEnvVar&) = delete;
    ~ScopedEnvVar() noexcept(false);

private:
    std::optional<std::string> previous_;
    caserun::platform::UndoStep restore_;
};

}  // namespace suite
