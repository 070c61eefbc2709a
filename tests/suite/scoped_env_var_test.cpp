// The ZAV_HOME guard: the variable pointed at the home, then restored byte for byte.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "caserun/platform/system/environment.hpp"
#include "suite/scoped_env_var.hpp"
#include "tests/support/suite_support.hpp"

namespace {

using suite_test::EnvOverride;

// Each round puts ZAV_HOME into a known prior state with EnvOverride, lets the guard replace it
// inside an inner scope, and compares the variable with that state once the guard is destroyed.
TEST(ScopedEnvVar, PointsZavHomeAtThePathAndRestoresTheExactPreviousState) {
    // An unset variable and an empty one are separate rows, since unset must not come back as
    // empty.
    const std::vector<std::optional<std::string>> previous = {std::nullopt, std::string("/some/old home"),
                                                              "not" + suite_test::kNotUnicode + "text", std::string("")};
    for (const auto& before : previous) {
        EnvOverride start("ZAV_HOME", before);
        {
            suite::ScopedEnvVar guard("/tmp/.tmpAbC123");
            EXPECT_EQ(caserun::platform::get_env("ZAV_HOME"), "/tmp/.tmpAbC123");
        }
        EXPECT_EQ(caserun::platform::get_env("ZAV_HOME"), before);
    }
}

}  // namespace
