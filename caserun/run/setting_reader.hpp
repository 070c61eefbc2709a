// Where the runner reads its environment settings, and how it takes their bytes as text.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "caserun/run/runner_error.hpp"

namespace caserun {

// Reads an environment setting's bytes as the platform holds them; nothing when absent. Tests
// pass their own; the default reads the process environment. Path settings are taken as they
// are, since a path may hold any bytes the platform allows.
using SettingReader = std::function<std::optional<std::string>(std::string_view name)>;
SettingReader process_settings();

// The runner's own settings as text: a value that is not valid Unicode counts as absent.
std::optional<std::string> text_setting(const SettingReader& settings, std::string_view name);

// A setting of the test-environment protocol that must be text (a name filter, a shard number):
// nothing when absent, or an error line naming the variable when its value is not valid Unicode.
SettingValue<std::optional<std::string>> protocol_text_setting(const SettingReader& settings, std::string_view name);

}  // namespace caserun
