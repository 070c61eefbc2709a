// Scoped traces: the lines they add to the failures inside them, and only there.
#include "caserun/trace.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <source_location>
#include <string>
#include <thread>

#include "caserun/check.hpp"
#include "caserun/expectations.hpp"
#include "tests/support/check_failure.hpp"

namespace {

using check_failure::failure_of;

// Compilers differ in the column of a default argument's place: the tests look at lines.
std::string at(int line) { return "tests/caserun/trace_test.cpp:" + std::to_string(line) + ":C"; }
// Turns "trace_test.cpp:12:5" into "trace_test.cpp:12:C", the form that at() builds, so that the
// two can be compared.
std::string without_columns(const std::string& text) {
    return std::regex_replace(text, std::regex(R"((trace_test\.cpp:\d+):\d+)"), "$1:C");
}

// A helper that reports at its caller's place, as the header shows.
void check_positive(int value, std::source_location where = std::source_location::current()) {
    // Needs a name: the trace lasts as long as this object, which has to be alive when the check
    // below fails.
    const caserun::Trace trace("check_positive(" + std::to_string(value) + ")", where);
    CASERUN_CHECK_GT(value, 0);
}

// Three traces are opened, but the one in the inner block ends with its block, before the failing
// call. The message may therefore show two only: the helper's, then the outer one.
TEST(Trace, EveryFailureInsideEndsWithTheTracesInnermostFirst) {
    int outer = 0;
    int inner = 0;
    int call = 0;
    const auto failed = failure_of([&] {
        // Each __LINE__ + 1 in this test must stay directly above the statement whose place it
        // notes.
        outer = __LINE__ + 1;
        CASERUN_TRACE("reading " + std::string("a.json"));
        {
            inner = __LINE__ + 1;
            CASERUN_TRACE("the second entry");
        }
        call = __LINE__ + 1;
        check_positive(-1);
    });
    EXPECT_EQ(without_columns(failed.message), "check `value > 0` failed\n   left: -1\n  right: 0\n  trace: " +
                                                   at(call) + ": check_positive(-1)\n  trace: " + at(outer) +
                                                   ": reading a.json")
        << "the inner trace (line " << inner << ") had ended";
    EXPECT_NE(without_columns(failed.report).find("  trace: " + at(outer) + ": reading a.json\n"), std::string::npos)
        << failed.report;
}

// Takes both ways a failure can arise under one trace: an expectation that is recorded and lets
// the case go on, then a failure that throws. The thrown message carries both, each with its own
// trace line.
TEST(Trace, CoversFailAndRecordedChecks) {
    auto record = std::make_shared<caserun::FailureRecord>();
    // The test stands in for a runner here and installs the record itself; it is taken away again
    // after the catch, so that later tests do not record into it.
    caserun::set_current_failure_record(record);
    std::string ended;
    int line = 0;
    try {
        line = __LINE__ + 1;
        const caserun::Trace trace("step two");
        CASERUN_EXPECT(false) << "recorded";
        caserun::fail("by hand");
    } catch (const caserun::CaseFailure& failure) {
        // The trace has already been destroyed by the unwinding, so its line can only be here if
        // it was added when the failure was made.
        ended = failure.message;
    }
    caserun::set_current_failure_record(nullptr);
    ended = without_columns(ended);
    const std::string trace_line = "\n  trace: " + at(line) + ": step two";
    // The recorded failure comes first, and its text ends where the blank line and "at " begin the
    // next part.
    EXPECT_EQ(ended.substr(0, ended.find("\n\nat ")), "check `false` failed: recorded" + trace_line);
    EXPECT_TRUE(ended.ends_with(":\nby hand" + trace_line)) << ended;
}

TEST(Trace, BelongsToItsThread) {
    const caserun::Trace trace("on the test's thread");
    std::string elsewhere;
    // Joined before the string is read, so the two threads never touch it at the same time.
    std::thread([&] { elsewhere = caserun::traced("message"); }).join();
    EXPECT_EQ(elsewhere, "message");
    EXPECT_TRUE(caserun::traced("message").starts_with("message\n  trace: ")) << caserun::traced("message");
}

}  // namespace
