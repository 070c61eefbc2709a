// The process environment: read, set, remove and list variables, and the platform's name rules.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "caserun/platform/error/result.hpp"
#include "caserun/platform/system/env_name.hpp"

namespace caserun::platform {

// A usable variable name: not empty, without '=' and NUL; InvalidInput otherwise.
Result<void> check_env_name(std::string_view name);

// The variable's value as bytes (WTF-8 on Windows), or nothing when it is absent.
std::optional<std::string> get_env(std::string_view name);

// The variable's value when present and valid Unicode text; nothing otherwise.
std::optional<std::string> get_env_text(std::string_view name);

// Errors: InvalidInput for an empty name, a name holding '=' or NUL, or a value holding NUL.
Result<void> set_env(std::string_view name, std::string_view value);
Result<void> remove_env(std::string_view name);

// Every variable as (name, value), in the order the environment holds them.
std::vector<std::pair<std::string, std::string>> list_env();

}  // namespace caserun::platform
