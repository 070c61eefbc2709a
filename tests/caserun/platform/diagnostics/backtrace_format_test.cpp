// Laying out backtraces: numbering, and the short form cut at the runner's markers.
#include <gtest/gtest.h>

#include "caserun/platform/diagnostics/backtrace.hpp"

namespace {

TEST(BacktraceFormat, ShortFormKeepsOnlyTheFramesBetweenTheMarkers) {
    // Frames run from the innermost outwards, so the end marker comes before the begin marker.
    // Here they stand at 1 and 5: frames 2 to 4 remain and are numbered again from 0.
    const std::vector<std::string> names{"capture", "caserun::caserun_short_backtrace_end(bool)", "report", "user_check",
                                         "case_body", "caserun::caserun_short_backtrace_begin(f)", "worker", "start"};
    EXPECT_EQ(caserun::platform::format_backtrace(names, false),
              "stack backtrace:\n   0: report\n   1: user_check\n   2: case_body\n");
    // The full form cuts nothing: the last of the eight names keeps number 7, so the markers are
    // counted too.
    const std::string full = caserun::platform::format_backtrace(names, true);
    EXPECT_TRUE(full.starts_with("stack backtrace:\n   0: capture\n")) << full;
    EXPECT_TRUE(full.ends_with("   7: start\n")) << full;
}

TEST(BacktraceFormat, ShortFormWithoutMarkersKeepsEveryFrame) {
    EXPECT_EQ(caserun::platform::format_backtrace({"a", "b"}, false), "stack backtrace:\n   0: a\n   1: b\n");
}

}  // namespace
