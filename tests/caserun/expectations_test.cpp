// Non-fatal checks: what they record, and how a case's ending takes the records in.
#include "caserun/expectations.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "caserun/capture.hpp"
#include "caserun/case_thread.hpp"
#include "caserun/check.hpp"
#include "caserun/failure_report.hpp"

namespace {

// A case's record on the calling thread for the test's length, as the runner sets one up.
class WithRecord : public ::testing::Test {
protected:
    // The member initializer has already made record_ by the time SetUp runs, so each test starts
    // with an empty record of its own.
    void SetUp() override { caserun::set_current_failure_record(record_); }
    // The current record outlives a test unless it is cleared here; the last test in these sources
    // relies on finding none on its thread.
    void TearDown() override { caserun::set_current_failure_record(nullptr); }
    std::shared_ptr<caserun::FailureRecord> record_ = std::make_shared<caserun::FailureRecord>();
};

// Gives the path and line with a trailing colon, and callers append the column: "5" for a check
// indented by four spaces, "9" for one indented by eight inside a try block. Reindenting a check
// changes the expected text.
std::string here(int line) { return "tests/caserun/expectations_test.cpp:" + std::to_string(line) + ":"; }

TEST_F(WithRecord, TheCaseGoesOnAndEndsWithEveryMessageInOrder) {
    bool went_on = false;
    // Names the line below, so the check has to stay directly under it.
    const int first = __LINE__ + 1;
    CASERUN_EXPECT_EQ(1, 2);
    const int second = __LINE__ + 1;
    CASERUN_EXPECT(1 > 2);
    went_on = true;
    EXPECT_TRUE(went_on);

    const auto failures = caserun::take_recorded_failures();
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures.front().location, here(first) + "5");
    // The first failure's location is left out of the merged text, which is why it is compared
    // separately above; the later failure brings its own "at" line.
    EXPECT_EQ(caserun::merged_message(failures), "check `1 == 2` failed\n   left: 1\n  right: 2\n\nat " + here(second) +
                                                     "5:\ncheck `1 > 2` failed");
    EXPECT_TRUE(caserun::take_recorded_failures().empty()) << "the records were taken";
}

TEST_F(WithRecord, AFatalCheckEndsAfterTheRecordedOnes) {
    CASERUN_EXPECT_EQ(1, 2);
    std::string ended;
    int fatal = 0;
    try {
        fatal = __LINE__ + 1;
        // The exception carries the earlier record's message in front of its own, so whoever
        // catches it sees both failures in order.
        CASERUN_CHECK_EQ(3, 4);
    } catch (const caserun::CaseFailure& failure) {
        ended = failure.message;
    }
    EXPECT_EQ(ended, "check `1 == 2` failed\n   left: 1\n  right: 2\n\nat " + here(fatal) +
                         "9:\ncheck `3 == 4` failed\n   left: 3\n  right: 4");
}

TEST_F(WithRecord, NoRecordedFailureNoEnding) {
    CASERUN_EXPECT_EQ(2, 2);
    EXPECT_TRUE(caserun::take_recorded_failures().empty());
    EXPECT_FALSE(caserun::report_recorded_failures());
}

// A thread the case starts records into the case's record; a fatal check there ends that thread
// alone and leaves the case's records to the case.
TEST_F(WithRecord, ThreadsTheCaseStartsRecordIntoIt) {
    auto buffer = std::make_shared<caserun::CaptureBuffer>();
    // Set before the thread starts: the helper's report is expected in this buffer although the
    // target is set on the calling thread only.
    caserun::set_current_capture(buffer);
    auto thread = caserun::spawn_thread("helper", [] {
        CASERUN_EXPECT_EQ(5, 6);
        CASERUN_CHECK(false);
    });
    ASSERT_TRUE(thread);
    // The helper writes to both the buffer and the record, so neither is read until it has ended.
    thread.value().join();
    caserun::set_current_capture(nullptr);
    EXPECT_NE(buffer->contents().find("thread 'helper'"), std::string::npos) << buffer->contents();
    const auto failures = caserun::take_recorded_failures();
    // Only the non-fatal check is here; the fatal one left its trace in the captured report
    // instead.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures.front().message, "check `5 == 6` failed\n   left: 5\n  right: 6");
}

// Uses no fixture, so no record is current and the non-fatal macro throws CaseFailure and writes
// its report as a fatal check would.
TEST(Expectations, WithNowhereToRecordTheyEndAtOnce) {
    auto buffer = std::make_shared<caserun::CaptureBuffer>();
    caserun::set_current_capture(buffer);
    std::string message;
    try {
        CASERUN_EXPECT_EQ(1, 2);
    } catch (const caserun::CaseFailure& failure) {
        message = failure.message;
    }
    caserun::set_current_capture(nullptr);
    EXPECT_EQ(message, "check `1 == 2` failed\n   left: 1\n  right: 2");
    EXPECT_NE(buffer->contents().find("panicked at"), std::string::npos);
}

}  // namespace
