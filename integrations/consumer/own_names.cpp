// Cases of a project with its own platform/ and runner/ folders on its include path and its own
// platform::write_stderr, beside the package's headers and symbols.
#include <caserun/check.hpp>
#include <caserun/register.hpp>

#include "platform/error/result.hpp"
#include "runner/run.hpp"

CASERUN_CASE(uses_its_own_names) {
    const platform::Result result;
    CASERUN_CHECK(result.ok);
    CASERUN_CHECK_EQ(runner::run(), 7);
    platform::write_stderr("own platform::write_stderr\n");
}
