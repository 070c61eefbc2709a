// The name of the machine the process runs on.
#pragma once

#include <string>

#include "caserun/platform/error/result.hpp"

namespace caserun::platform {

// The host name as the system gives it (gethostname; the DNS host name on Windows), as UTF-8.
Result<std::string> host_name();

}  // namespace caserun::platform
