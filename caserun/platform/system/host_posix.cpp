// The host name on POSIX: gethostname.
#include "caserun/platform/system/host.hpp"

#include <unistd.h>

#include <climits>

namespace caserun::platform {

Result<std::string> host_name() {
#ifdef HOST_NAME_MAX
    char name[HOST_NAME_MAX + 1] = {};
#else
    char name[256] = {};
#endif
    if (::gethostname(name, sizeof name - 1) != 0) return IoError::last_os_error();
    return std::string(name);
}

}  // namespace caserun::platform
