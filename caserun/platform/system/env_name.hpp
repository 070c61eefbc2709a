// How the platform compares environment variable names.
#pragma once

#include <string>
#include <string_view>

namespace caserun::platform {

// Names compare as the platform compares them: byte-wise on POSIX, ordinal without regard to
// letter case on Windows.
bool env_name_equal(std::string_view a, std::string_view b);
bool env_name_less(std::string_view a, std::string_view b);

struct EnvNameLess {
    bool operator()(const std::string& a, const std::string& b) const { return env_name_less(a, b); }
};

}  // namespace caserun::platform
