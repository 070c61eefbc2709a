// Environment names on POSIX: plain bytes.
#include "caserun/platform/system/env_name.hpp"

namespace caserun::platform {

bool env_name_equal(std::string_view a, std::string_view b) { return a == b; }

// char_traits<char> compares as unsigned char, so this is byte order.
bool env_name_less(std::string_view a, std::string_view b) { return a < b; }

}  // namespace caserun::platform
