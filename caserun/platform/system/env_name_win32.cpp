// Environment names on Windows: compared as the system compares them, without regard to letter case.
#include "caserun/platform/system/env_name.hpp"

#include "caserun/platform/native/win32.hpp"

namespace caserun::platform {

bool env_name_equal(std::string_view a, std::string_view b) {
    return win32::compare_env_names(win32::to_wide(a), win32::to_wide(b)) == 0;
}

bool env_name_less(std::string_view a, std::string_view b) {
    return win32::compare_env_names(win32::to_wide(a), win32::to_wide(b)) < 0;
}

}  // namespace caserun::platform
