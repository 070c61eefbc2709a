// The names a search for a new file or folder tries.
#pragma once

#include <functional>
#include <string>

#include "caserun/platform/error/result.hpp"

namespace caserun::platform {

// The names a search for a new entry tries, one file name each: the name for attempt n (from 1),
// or the error that ends the search.
using NameSource = std::function<Result<std::string>(int attempt)>;

}  // namespace caserun::platform
