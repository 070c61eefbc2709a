// The message after a check: where the failure shows it, that it costs nothing while the check
// holds, and that a check with one stays a single statement.
#include "caserun/check_note.hpp"

#include <gtest/gtest.h>

#include <iomanip>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include "caserun/check.hpp"
#include "caserun/expectations.hpp"
#include "tests/support/check_failure.hpp"

namespace {

using check_failure::failure_of;

// Has nothing but a stream operator, which shows that a message takes whatever an ostream can
// print: the value 7 reads "Streamed#7".
struct Streamed {
    int v;
    friend std::ostream& operator<<(std::ostream& out, const Streamed& s) { return out << "Streamed#" << s.v; }
};

// Every kind of check with a message; the first line ends with it, the rest is as without one.
TEST(CheckNotes, EveryCheckShowsItsMessageAfterItsFirstLine) {
    const std::string path = "config/app.json";
    // Each row pairs a label with a lambda whose check must fail: 1.0 and 2.0 lie 1.0 apart
    // against a tolerance of 0.5, and std::stoi("7") returns instead of throwing. In the
    // manipulators row the stream state carries over from one operand to the next, so 255 prints
    // as "ff" and 1 is padded to four places.
    check_failure::expect_golden("notes.txt", {
        {"condition", [&] { CASERUN_CHECK(1 + 1 == 3) << "while reading " << path; }},
        {"comparison", [] { CASERUN_CHECK_EQ(2, 3) << "attempt " << 2 << " of " << 3; }},
        {"ordering", [] { CASERUN_CHECK_LT(5, 4) << Streamed{7}; }},
        {"near", [] { CASERUN_CHECK_NEAR(1.0, 2.0, 0.5) << "in metres"; }},
        {"throws", [] { CASERUN_CHECK_THROWS(std::stoi("7"), std::invalid_argument) << "a digit parses"; }},
        {"text check", [] { CASERUN_CHECK_CONTAINS("abc", "d") << "in the log"; }},
        {"golden file", [] { CASERUN_CHECK_GOLDEN("text", "no/such/folder/golden.txt") << "the report"; }},
        {"lines", [] { CASERUN_CHECK_EQ(std::string("a\nb\n"), std::string("a\nc\n")) << "the listing"; }},
        {"non-fatal", [] { CASERUN_EXPECT_NE(1, 1) << "ids differ"; }},
        {"a message of several lines", [] { CASERUN_CHECK(false) << "first\nsecond"; }},
        {"manipulators", [] { CASERUN_CHECK(false) << std::hex << 255 << std::setw(4) << 1 << std::endl; }},
        {"an empty message adds nothing", [] { CASERUN_CHECK_EQ(1, 2) << ""; }},
    });
}

TEST(CheckNotes, AreEvaluatedOnlyWhenTheCheckFails) {
    int evaluated = 0;
    // Returns the new total, so the digits in a message also tell in which order its operands were
    // evaluated.
    const auto count = [&] { return ++evaluated; };
    const auto passed = failure_of([&] {
        CASERUN_CHECK(true) << count();
        CASERUN_CHECK_EQ(1, 1) << count();
        CASERUN_CHECK_STARTS_WITH("abc", "a") << count();
        // The throw is what makes this check hold, so its message must stay unevaluated as well.
        CASERUN_CHECK_THROWS(throw std::runtime_error("x"), std::runtime_error) << count();
    });
    EXPECT_EQ(passed.message, "");
    EXPECT_EQ(evaluated, 0);
    // The operands run from left to right, giving 1 and then 2, which the message joins to "12".
    const auto failed = failure_of([&] { CASERUN_CHECK(false) << count() << count(); });
    EXPECT_EQ(evaluated, 2);
    EXPECT_EQ(failed.message, "check `false` failed: 12");
    EXPECT_NE(failed.report.find("\ncheck `false` failed: 12\n"), std::string::npos) << failed.report;
}

// A check is one statement: an `else` after it is the caller's, and it needs no braces.
TEST(CheckNotes, AChecksElseIsTheCallers) {
    bool took_else = false;
    const bool holds = false;
    const auto failed = failure_of([&] {
        // With `holds` false, a macro that expanded to a bare `if` would capture the `else` below.
        // Both would then be skipped together and took_else would stay false.
        if (holds)
            CASERUN_CHECK_EQ(1, 1) << "unused";
        else
            took_else = true;
        // The check is the whole loop body without braces, and 0 and 1 are both below 2, so
        // nothing fails and the message stays empty.
        for (int i = 0; i < 2; ++i) CASERUN_CHECK_LT(i, 2) << i;
    });
    EXPECT_TRUE(took_else);
    EXPECT_EQ(failed.message, "");
}

TEST(CheckNotes, ARecordedFailureKeepsItsMessage) {
    auto record = std::make_shared<caserun::FailureRecord>();
    // With a record set, a failed CASERUN_EXPECT is stored there and the code goes on, which is
    // how the second check is still reached.
    caserun::set_current_failure_record(record);
    CASERUN_EXPECT(false) << "first";
    CASERUN_EXPECT_CONTAINS("abc", "x") << "second";
    // Taken while the record is still the current one. The record is then unset before the ASSERT,
    // which could otherwise leave the test with it still in force.
    const auto failures = caserun::take_recorded_failures();
    caserun::set_current_failure_record(nullptr);
    ASSERT_FALSE(failures.empty());
    const std::string message = caserun::merged_message(failures);
    // The match stops at the colon before the line number, so moving the check within the file
    // does not break it, but renaming or moving the file does.
    EXPECT_NE(message.find("check `false` failed: first\n\nat tests/caserun/check_note_test.cpp:"), std::string::npos)
        << message;
    EXPECT_NE(message.find(":\ncheck `\"abc\" contains \"x\"` failed: second\n"), std::string::npos) << message;
}

TEST(CheckNotes, WithNote) {
    using caserun::check_detail::with_note;
    // The note goes in at the end of the first line, which is the end of the text when there is no
    // line break. An empty note adds not even the ": ".
    EXPECT_EQ(with_note("check `x` failed", "why"), "check `x` failed: why");
    EXPECT_EQ(with_note("check `x` failed\n   left: 1", "why"), "check `x` failed: why\n   left: 1");
    EXPECT_EQ(with_note("check `x` failed\n   left: 1", ""), "check `x` failed\n   left: 1");
}

}  // namespace
