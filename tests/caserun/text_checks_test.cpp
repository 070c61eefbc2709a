// The text checks: which hold, and what their failures show (golden file).
#include "caserun/text_checks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "caserun/check.hpp"
#include "tests/support/check_failure.hpp"

namespace {

using check_failure::failure_of;

// The checks share one lambda, and both the message and the report of the whole run must stay
// empty.
TEST(TextChecks, ThatHoldPassQuietly) {
    const std::string out = "Error: no such column: x\nhint: check the spelling\n";
    const std::string_view view = out;
    const auto none = failure_of([&] {
        CASERUN_CHECK_CONTAINS(out, "no such column");
        // An empty text is found in every text, so this holds whatever the view shows.
        CASERUN_CHECK_CONTAINS(view, "");
        CASERUN_CHECK_STARTS_WITH(out, "Error: ");
        CASERUN_CHECK_STARTS_WITH(out, out);
        CASERUN_CHECK_ENDS_WITH(out, "spelling\n");
        CASERUN_CHECK_MATCHES(out, "column: [a-z]+");      // somewhere in the text
        // In this regular expression syntax [^] matches any character, newlines included, where a
        // dot would stop at the end of the first line.
        CASERUN_CHECK_MATCHES(out, "^Error: [^]*\\n$");    // the whole text
        CASERUN_CHECK_MATCHES("a(b)", R"(\(b\))");
        CASERUN_EXPECT_CONTAINS(out.c_str(), std::string("hint"));
    });
    EXPECT_EQ(none.message, "");
    EXPECT_EQ(none.report, "");
}

// Each entry pairs a title with a lambda whose check fails, and the golden file holds what they
// show. The lambdas that use the long texts capture them by reference, so these must be built
// before the call.
TEST(TextChecks, ShowTheTextTheySearched) {
    std::string log;
    for (int i = 0; i < 20; ++i) log += "line " + std::to_string(i) + " ok\n";
    const std::string base(300, 'a');
    // Differs from base at index 150 only; the first 200 characters, used as a prefix below,
    // therefore agree for 150 characters, differ in one and agree again.
    const std::string changed = base.substr(0, 150) + "b" + base.substr(151);
    const char* none = nullptr;
    check_failure::expect_golden("text_checks.txt", {
        {"contains", [] { CASERUN_CHECK_CONTAINS("Error: no such table: t\n", "no such column"); }},
        {"contains in a long text", [&] { CASERUN_CHECK_CONTAINS(log, "line 20"); }},
        {"starts with", [] { CASERUN_CHECK_STARTS_WITH(std::string("usage: vorn"), "Usage:"); }},
        {"starts with a longer prefix", [] { CASERUN_CHECK_STARTS_WITH("ab", "abc"); }},
        {"starts with, long", [&] { CASERUN_CHECK_STARTS_WITH(base, changed.substr(0, 200)); }},
        {"ends with", [] { CASERUN_CHECK_ENDS_WITH("done\r\n", "done\n"); }},
        {"ends with, long", [&] { CASERUN_CHECK_ENDS_WITH(log, "line 19 failed\n"); }},
        {"matches", [] { CASERUN_CHECK_MATCHES("version 1.2", "^version \\d+$"); }},
        {"a pattern that is no regular expression", [] { CASERUN_CHECK_MATCHES("x", "(a"); }},
        {"escaped bytes", [] { CASERUN_CHECK_CONTAINS(std::string("\x1b[1m\xff\t", 6), "\""); }},
        {"a null text", [&] { CASERUN_CHECK_CONTAINS(none, "x"); }},
        {"non-fatal", [] { CASERUN_EXPECT_ENDS_WITH("a.txt", ".json"); }},
    });
}

}  // namespace
