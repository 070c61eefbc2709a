// fail() and the failure report: its exact form, the one-time backtrace note, thread names.
#include "caserun/failure.hpp"
#include "caserun/failure_report.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "caserun/platform/system/thread.hpp"
#include "caserun/capture.hpp"
#include "caserun/case_thread.hpp"

namespace {

// Runs `body` with a fresh capture target on this thread and returns what it captured.
template <class Body>
std::string captured_by(Body body) {
    auto buffer = std::make_shared<caserun::CaptureBuffer>();
    caserun::set_current_capture(buffer);
    body();
    caserun::set_current_capture(nullptr);
    return buffer->contents();
}

// The only test of this program that writes reports, so its first one is the process's first.
// CASERUN_BACKTRACE is unset where the tests run.
TEST(FailureReport, ExactFormWithTheNoteInTheFirstReportOnly) {
    const std::string id = std::to_string(caserun::platform::current_thread_id());
    caserun::set_current_thread_name("main");
    const std::string first = captured_by([] { caserun::write_failure_report("first\nmessage", "a/b.cpp:3:9"); });
    EXPECT_EQ(first, "\nthread 'main' (" + id +
                         ") panicked at a/b.cpp:3:9:\nfirst\nmessage\n"
                         "note: run with `CASERUN_BACKTRACE=1` environment variable to display a backtrace\n");

    std::string second;
    int line = 0;
    std::thread([&] {
        second = captured_by([&] {
            try {
                line = __LINE__ + 1;
                caserun::fail("second");
            } catch (const caserun::CaseFailure& failure) {
                EXPECT_EQ(failure.message, "second");
            }
        });
    }).join();
    EXPECT_TRUE(second.starts_with("\nthread '<unnamed>' (")) << second;
    // The column is the compiler's choice for the call; the line is the failing statement's.
    EXPECT_NE(second.find(") panicked at tests/caserun/failure_test.cpp:" + std::to_string(line) + ":"), std::string::npos)
        << second;
    EXPECT_TRUE(second.ends_with(":\nsecond\n")) << second;
}

TEST(FailureReport, GoesToStandardErrorWithoutACaptureTarget) {
    caserun::set_current_capture(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_THROW(caserun::fail("on stderr"), caserun::CaseFailure);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("panicked at tests/caserun/failure_test.cpp:"), std::string::npos) << err;
    EXPECT_NE(err.find(":\non stderr\n"), std::string::npos) << err;
}

TEST(ThreadName, NamedThreadsKeepTheirNameOthersAreUnnamed) {
    std::string name_inside;
    std::thread([&] { name_inside = caserun::current_thread_name(); }).join();
    EXPECT_EQ(name_inside, "<unnamed>");

    auto named = caserun::spawn_thread("case::name", [&] { name_inside = caserun::current_thread_name(); });
    ASSERT_TRUE(named.ok());
    named.value().join();
    EXPECT_EQ(name_inside, "case::name");
}

}  // namespace
