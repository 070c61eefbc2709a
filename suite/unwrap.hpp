// Ending the case when a fixture step hands back an error instead of a value.
#pragma once

#include <source_location>
#include <string>
#include <utility>

#include "caserun/platform/error/result.hpp"
#include "caserun/failure.hpp"

namespace suite {

inline constexpr std::string_view kUnwrapMessage = "fixture step returned an error: ";

template <class T>
T unwrap(caserun::platform::Result<T>&& result, std::source_location where = std::source_location::current()) {
    if (!result) caserun::fail(std::string(kUnwrapMessage) + caserun::platform::debug_string(result.error()), where);
    return std::move(result).value();
}

inline void unwrap(caserun::platform::Result<void>&& result, std::source_location where = std::source_location::current()) {
    if (!result) caserun::fail(std::string(kUnwrapMessage) + caserun::platform::debug_string(result.error()), where);
}

}  // namespace suite
