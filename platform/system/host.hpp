// The name of the machine the process runs on.
#pragma once

#include <string>

#include "platform/error/result.hpp"

namespace platform {

// The host name as the system gives it (gethostname; the DNS host name on Windows), as UTF-8.
Result<std::string> host_name();

}  // namespace platform
