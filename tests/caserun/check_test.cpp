// The checks: which pass, and the message and place of those that fail.
#include "caserun/check.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "caserun/capture.hpp"

namespace {

struct Failure {
    std::string message;  // empty when the check passed
    std::string report;
};

// Runs `body` with a capture target, so the failure report is kept rather than printed.
template <class Body>
Failure failure_of(Body body) {
    auto buffer = std::make_shared<caserun::CaptureBuffer>();
    caserun::set_current_capture(buffer);
    Failure result;
    try {
        body();
    } catch (const caserun::CaseFailure& failure) {
        result.message = failure.message;
    }
    caserun::set_current_capture(nullptr);
    result.report = buffer->contents();
    return result;
}

enum class Colour { red = 2 };
struct NoText {
    bool operator==(const NoText&) const { return false; }
};

TEST(Checks, ThatHoldPassQuietly) {
    const std::vector<int> v{1, 2, 3};
    const auto none = failure_of([&] {
        CASERUN_CHECK(!v.empty());
        CASERUN_CHECK_EQ(v.size(), 3);  // unsigned against int, no warning
        CASERUN_CHECK_NE(std::string("a"), "b");
        CASERUN_CHECK_LT(-1, 1u);  // by value: -1 is less
        CASERUN_CHECK_LE(2, 2);
        CASERUN_CHECK_GT(2.5, 2);
        CASERUN_CHECK_GE(std::string_view("b"), "a");
    });
    EXPECT_EQ(none.message, "");
    EXPECT_EQ(none.report, "");
}

TEST(Checks, FailureMessagesNameBothExpressionsAndValues) {
    const std::string quote = "say \"hi\"\n";
    const char* null_text = nullptr;
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[] { CASERUN_CHECK(1 + 1 == 3); }, "check `1 + 1 == 3` failed"},
        {[] { CASERUN_CHECK_EQ(2 + 2, 5); }, "check `2 + 2 == 5` failed\n   left: 4\n  right: 5"},
        {[&] { CASERUN_CHECK_EQ(quote, "say hi"); },
         "check `quote == \"say hi\"` failed\n   left: \"say \\\"hi\\\"\\n\"\n  right: \"say hi\""},
        {[] { CASERUN_CHECK_EQ(-1, 4294967295u); }, "check `-1 == 4294967295u` failed\n   left: -1\n  right: 4294967295"},
        {[] { CASERUN_CHECK_NE('x', 'x'); }, "check `'x' != 'x'` failed\n   left: 'x'\n  right: 'x'"},
        {[] { CASERUN_CHECK_EQ('\'', '\t'); }, "check `'\\'' == '\\t'` failed\n   left: '\\''\n  right: '\\t'"},
        {[] { CASERUN_CHECK_EQ(true, false); }, "check `true == false` failed\n   left: true\n  right: false"},
        {[] { CASERUN_CHECK_EQ(Colour::red, Colour{3}); },
         "check `Colour::red == Colour{3}` failed\n   left: 2\n  right: 3"},
        {[] { CASERUN_CHECK_LT(0.5, 0.25); }, "check `0.5 < 0.25` failed\n   left: 0.5\n  right: 0.25"},
        {[] { CASERUN_CHECK_GE(1, 2); }, "check `1 >= 2` failed\n   left: 1\n  right: 2"},
        {[&] { CASERUN_CHECK_NE(null_text, nullptr); },
         "check `null_text != nullptr` failed\n   left: nullptr\n  right: nullptr"},
        {[] { CASERUN_CHECK_EQ(NoText{}, NoText{}); },
         "check `NoText{} == NoText{}` failed\n   left: <a value with no text form>\n  right: <a value with no text form>"},
    };
    for (const auto& [body, expected] : cases) EXPECT_EQ(failure_of(body).message, expected);
}

TEST(Checks, EvaluateEachSideOnce) {
    int calls = 0;
    auto next = [&] { return ++calls; };
    const auto failed = failure_of([&] { CASERUN_CHECK_EQ(next(), 5); });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(failed.message, "check `next() == 5` failed\n   left: 1\n  right: 5");
}

TEST(Checks, TheReportNamesTheCheckPlace) {
    int line = 0;
    const auto failed = failure_of([&] {
        line = __LINE__ + 1;
        CASERUN_CHECK_EQ(1, 2);
    });
    EXPECT_NE(failed.report.find("panicked at tests/caserun/check_test.cpp:" + std::to_string(line) + ":"),
              std::string::npos)
        << failed.report;
    EXPECT_NE(failed.report.find(":\ncheck `1 == 2` failed\n   left: 1\n  right: 2\n"), std::string::npos)
        << failed.report;
}

}  // namespace
