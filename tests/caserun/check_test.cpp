// The checks: which pass, and the message and place of those that fail; what each kind of value
// shows (golden files).
#include "caserun/check.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "tests/support/check_failure.hpp"

namespace {

using check_failure::expect_golden;
using check_failure::failure_of;

// The gap between green (1) and blue (7) is needed: Color{3} is then a legal value that no
// enumerator names, which a row below has to show.
enum class Color { red, green, blue = 7 };
enum Fruit { apple, pear };
// 1ull << 40 is 1099511627776, too large for 32 bits, so the enum needs its 64-bit underlying
// type.
enum class Wide : unsigned long long { big = 1ull << 40 };
// Equality is false even between two alike objects, so CASERUN_CHECK_EQ(NoText{}, NoText{}) fails
// and has to print values that have neither operator<< nor to_text. Giving this type either of
// them would empty that row of its point.
struct NoText {
    bool operator==(const NoText&) const { return false; }
};
// Its only text form is operator<<; with a to_text as well, the row for streamed types would no
// longer show which one was used.
struct Streamed {
    int v;
    bool operator==(const Streamed&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Streamed& s) { return out << "Streamed#" << s.v; }
};

}  // namespace

namespace geo {
struct Point {
    int x, y;
    bool operator==(const Point&) const = default;
};
// Found by argument-dependent lookup, so it must stay in the namespace of Point. The coordinates
// go through caserun::show, which gives them the form a check gives a plain int: Point{1, 2}
// becomes "Point(1, 2)".
std::string to_text(const Point& p) { return "Point(" + caserun::show(p.x) + ", " + caserun::show(p.y) + ")"; }
}  // namespace geo

// A type whose namespace cannot take a function: the specialisation.
namespace {
struct Sealed {
    int v;
    bool operator==(const Sealed&) const = default;
};
}  // namespace
// A specialisation has to stand in a namespace that encloses caserun, so the unnamed namespace is
// closed above and opened again below. It must also come before the first check on a Sealed, which
// would otherwise instantiate the general template.
template <>
struct caserun::ValueText<Sealed> {
    static std::string to_text(const Sealed& s) { return "sealed " + std::to_string(s.v); }
};

namespace {

// All the checks run in one failure_of call, so a single one that fails leaves a message or a
// report behind and breaks the comparisons at the end.
TEST(Checks, ThatHoldPassQuietly) {
    const std::vector<int> v{1, 2, 3};
    const auto none = failure_of([&] {
        CASERUN_CHECK(!v.empty());
        CASERUN_CHECK_EQ(v.size(), 3);  // unsigned against int, no warning
        // The text is compared, not the address of the literal; the same goes for the string_view
        // below.
        CASERUN_CHECK_NE(std::string("a"), "b");
        CASERUN_CHECK_LT(-1, 1u);  // by value: -1 is less
        CASERUN_CHECK_LE(2, 2);
        CASERUN_CHECK_GT(2.5, 2);
        CASERUN_CHECK_GE(std::string_view("b"), "a");
        CASERUN_CHECK_EQ(std::vector{1, 2, 3}, v);
        // In binary floating point 0.1 + 0.2 is 0.30000000000000004, so == would fail here; the
        // difference of about 5.6e-17 is far below the tolerance.
        CASERUN_CHECK_NEAR(0.1 + 0.2, 0.3, 1e-12);
        CASERUN_CHECK_NEAR(1.0 / 0.0, 1.0 / 0.0, 0.0);  // equal, though their difference is no number
        CASERUN_CHECK_THROWS(v.at(3), std::out_of_range);
        CASERUN_CHECK_THROWS(v.at(3), std::exception);  // a base class catches
        CASERUN_EXPECT_EQ(1, 1);
    });
    EXPECT_EQ(none.message, "");
    EXPECT_EQ(none.report, "");
}

// A check needs each value twice, to compare it and to print it. If the macro pasted its argument
// again for the message, calls would be 2 and the left side would read 2.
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
        // The check must stay on the line right after this one, because the place is worked out as
        // __LINE__ + 1. A line put between them breaks the test, not the check.
        line = __LINE__ + 1;
        CASERUN_CHECK_EQ(1, 2);
    });
    EXPECT_NE(failed.report.find("panicked at tests/caserun/check_test.cpp:" + std::to_string(line) + ":"),
              std::string::npos)
        << failed.report;
    // The place ends in a colon and a line break, then the message follows whole, so the
    // expression and both values start on lines of their own.
    EXPECT_NE(failed.report.find(":\ncheck `1 == 2` failed\n   left: 1\n  right: 2\n"), std::string::npos)
        << failed.report;
}

// One row per kind of value a check can show.
TEST(Checks, ShowEveryKindOfValue) {
    using namespace std::chrono_literals;
    const std::string quote = "say \"hi\"\n";
    // A typed pointer variable is used because the row is about a null const char*, which must be
    // shown without being read as text.
    const char* null_text = nullptr;
    // Each element equals its index, so the golden text shows directly which elements were printed
    // before the cut.
    std::vector<int> thousand(1000);
    for (int i = 0; i < 1000; ++i) thousand[static_cast<std::size_t>(i)] = i;
    // Each row pairs a title with a check that has to fail, so rows with equal values use NE. The
    // row -1 against 4294967295u fails only because the comparison is by value: the usual
    // conversion to unsigned would make both sides equal. The row with bytes passes the length 7
    // to keep the NUL inside its text.
    expect_golden("values.txt", {
        {"condition", [] { CASERUN_CHECK(1 + 1 == 3); }},
        {"integers", [] { CASERUN_CHECK_EQ(2 + 2, 5); }},
        {"integers of different signs", [] { CASERUN_CHECK_EQ(-1, 4294967295u); }},
        {"small integers", [] { CASERUN_CHECK_EQ(static_cast<unsigned char>(200), static_cast<signed char>(-3)); }},
        {"bool", [] { CASERUN_CHECK_EQ(true, false); }},
        {"floating", [] { CASERUN_CHECK_EQ(0.1 + 0.2, 0.3); }},
        {"float", [] { CASERUN_CHECK_LT(2.5f, 0.1f); }},
        {"texts", [&] { CASERUN_CHECK_EQ(quote, "say hi"); }},
        {"texts with bytes", [] { CASERUN_CHECK_EQ(std::string("a\x1b\xff\t\0z\x7f", 7), std::string_view("é")); }},
        {"null text", [&] { CASERUN_CHECK_NE(null_text, nullptr); }},
        {"UTF-8 text of char8_t", [] { CASERUN_CHECK_EQ(std::u8string(u8"h\u00e9"), std::u8string(u8"x")); }},
        {"wide and UTF-16 texts", [] { CASERUN_CHECK_EQ(std::wstring(L"caf\u00e9"), std::wstring(L"\U0001F600")); }},
        {"UTF-32 text", [] { CASERUN_CHECK_EQ(std::u32string(U"\u00e9"), std::u32string(U"e")); }},
        {"characters", [] { CASERUN_CHECK_EQ('\'', '\t'); }},
        {"same characters", [] { CASERUN_CHECK_NE('x', 'x'); }},
        {"code points", [] { CASERUN_CHECK_EQ(U'\u00e9', U'\x1b'); }},
        {"a lone surrogate", [] { CASERUN_CHECK_EQ(u'\xd800', u'a'); }},
        {"bytes", [] { CASERUN_CHECK_EQ(std::byte{0x1b}, std::byte{0xff}); }},
        {"scoped enum", [] { CASERUN_CHECK_EQ(Color::red, Color::blue); }},
        {"value no enumerator names", [] { CASERUN_CHECK_EQ(Color::green, Color{3}); }},
        {"unscoped enum", [] { CASERUN_CHECK_NE(apple, apple); }},
        {"enum beyond the names looked up", [] { CASERUN_CHECK_EQ(Wide::big, Wide{0}); }},
        {"durations", [] { CASERUN_CHECK_EQ(250ms, 1s); }},
        {"durations of other units", [] {
             // The right side is 90 ticks of 1/30 second, that is 3 s, so 1.5 s is not greater and
             // the check fails. The units must be converted first: comparing the bare counts would
             // give 1.5 against 90.
             CASERUN_CHECK_GT(std::chrono::duration<double>(1.5), std::chrono::duration<int, std::ratio<1, 30>>(90));
         }},
        {"minutes and hours", [] { CASERUN_CHECK_EQ(std::chrono::minutes(2), std::chrono::hours(1)); }},
        {"optional", [] { CASERUN_CHECK_EQ(std::optional<int>{}, std::optional<int>{5}); }},
        {"variant", [] { CASERUN_CHECK_EQ((std::variant<int, std::string>{"x"}), (std::variant<int, std::string>{3})); }},
        {"monostate", [] { CASERUN_CHECK_NE(std::monostate{}, std::monostate{}); }},
        {"pair", [] { CASERUN_CHECK_EQ(std::pair{1, "a"}, std::pair{1, "b"}); }},
        {"tuple", [] { CASERUN_CHECK_EQ(std::tuple{1, 'c', 2.5}, std::tuple{1, 'c', 2.25}); }},
        {"vector", [] { CASERUN_CHECK_EQ(std::vector{1, 2, 3}, std::vector{1, 2, 4}); }},
        {"vector of bool", [] { CASERUN_CHECK_EQ((std::vector<bool>{true, false}), (std::vector<bool>{true})); }},
        {"nested", [] { CASERUN_CHECK_EQ((std::vector<std::vector<int>>{{1}, {2, 3}}), (std::vector<std::vector<int>>{})); }},
        {"array", [] { CASERUN_CHECK_EQ((std::array<int, 2>{1, 2}), (std::array<int, 2>{})); }},
        {"texts in a deque", [] { CASERUN_CHECK_EQ(std::deque<std::string>{"a\n"}, std::deque<std::string>{}); }},
        {"map", [] { CASERUN_CHECK_EQ((std::map<int, std::string>{{1, "a"}}), (std::map<int, std::string>{{2, "b"}})); }},
        {"set", [] { CASERUN_CHECK_EQ(std::set{1, 2}, std::set{3}); }},
        {"unordered set", [] { CASERUN_CHECK_EQ(std::unordered_set{5}, std::unordered_set<int>{}); }},
        {"a range cut after 32 elements", [&] { CASERUN_CHECK_NE(thousand, thousand); }},
        {"path", [] { CASERUN_CHECK_EQ(std::filesystem::path("a/b"), std::filesystem::path("a/c")); }},
        {"operator<<", [] { CASERUN_CHECK_EQ(Streamed{1}, Streamed{2}); }},
        {"to_text beside the type", [] { CASERUN_CHECK_EQ((geo::Point{1, 2}), (geo::Point{1, 3})); }},
        {"to_text of elements", [] { CASERUN_CHECK_EQ(std::vector{geo::Point{0, 0}}, std::vector<geo::Point>{}); }},
        {"ValueText specialised", [] { CASERUN_CHECK_EQ(Sealed{1}, Sealed{2}); }},
        {"no text form", [] { CASERUN_CHECK_EQ(NoText{}, NoText{}); }},
    });
}

// Long texts and ranges show a window around their first difference.
TEST(Checks, ShowWhereLongValuesDiffer) {
    const std::string base(1501, 'a');
    std::string changed = base;
    // The only difference lies at index 740 of 1501, far from both ends, so a window around it has
    // to leave out text on either side.
    changed[740] = 'b';
    std::string accented;
    for (int i = 0; i < 60; ++i) accented += "\u00e9";  // two bytes each
    std::string accented_changed = accented;
    // Byte 100, the first of that character, is still equal in both texts, so the first differing
    // byte lies inside a character. A window placed by bytes alone could start or end in the
    // middle of one.
    accented_changed[101] = 'x';  // the second byte of the 51st character
    std::vector<int> thousand(1000);
    for (int i = 0; i < 1000; ++i) thousand[static_cast<std::size_t>(i)] = i;
    std::vector<int> thousand_changed = thousand;
    // -1 occurs nowhere else in 0 to 999, so index 740 is the one place where the two ranges
    // differ.
    thousand_changed[740] = -1;
    // A true prefix of the thousand: no element differs, and the difference is at index 40, where
    // this range ends. With 40 elements it is also longer than the 32 that are shown of a range
    // without a window.
    const std::vector<int> first_forty(thousand.begin(), thousand.begin() + 40);
    std::string report;
    // One sentence is 45 characters long, so 34 of them make 1530.
    for (int i = 0; i < 34; ++i) report += "the quick brown fox jumps over the lazy dog. ";
    std::string expected = report;
    // Sentence 17 starts at 16 * 45 = 720 and its "jumps" at 740, so the search finds it at once.
    // The texts first differ at 744, 's' against 'e', and "jumped" is one character longer, so
    // everything after it is shifted by one.
    expected.replace(expected.find("jumps", 740), 5, "jumped");
    // The rows cover the places a difference can have: in the middle, at index 0 ("b" + base), at
    // index 100 where the shorter text ends, and none at all for equal texts under NE.
    expect_golden("differences.txt", {
        {"a report and the text expected", [&] { CASERUN_CHECK_EQ(report, expected); }},
        {"long texts", [&] { CASERUN_CHECK_EQ(base, changed); }},
        {"a long text and its start", [&] { CASERUN_CHECK_EQ(base.substr(0, 100), base.substr(0, 104) + "tail"); }},
        {"a difference near the start", [&] { CASERUN_CHECK_EQ("b" + base, base); }},
        {"long equal texts", [&] { CASERUN_CHECK_NE(base, base); }},
        {"a window keeps characters whole", [&] { CASERUN_CHECK_EQ(accented, accented_changed); }},
        {"long ranges", [&] { CASERUN_CHECK_EQ(thousand, thousand_changed); }},
        {"a long range and its start", [&] { CASERUN_CHECK_EQ(thousand, first_forty); }},
        {"a long range and an empty one", [&] { CASERUN_CHECK_EQ(std::vector<int>{}, thousand); }},
        {"short ranges have no window", [] { CASERUN_CHECK_EQ(std::list{1, 2}, std::list{1, 3}); }},
    });
}

// Non-fatal checks, near-equal values and exceptions.
TEST(Checks, OtherChecksKeepTheShape) {
    // The square root of 2 is about 0.0042 away from 1.41, more than 1e-3. With NaN each ordered
    // comparison is false, so the check must not pass just because the difference is not greater
    // than 1e9. In the last row the preprocessor splits the unbracketed map<int, int> at its
    // comma, so the macro has to put its two arguments together again.
    expect_golden("checks.txt", {
        {"near", [] { CASERUN_CHECK_NEAR(std::sqrt(2.0), 1.41, 1e-3); }},
        {"near in float", [] { CASERUN_CHECK_NEAR(1.0f, 1.5f, 0.25f); }},
        {"near a value that is no number", [] { CASERUN_CHECK_NEAR(0.0 / 0.0, 1.0, 1e9); }},
        {"throws nothing", [] { CASERUN_CHECK_THROWS(std::stoi("7"), std::invalid_argument); }},
        {"throws another exception", [] { CASERUN_CHECK_THROWS(throw std::out_of_range("index 3"), std::invalid_argument); }},
        {"throws no std::exception", [] { CASERUN_CHECK_THROWS(throw 5, std::invalid_argument); }},
        {"condition with braces", [] { CASERUN_CHECK(std::vector{1, 2}.size() == 3); }},
        {"template arguments with commas", [] { CASERUN_CHECK_EQ(std::map<int, int>{}, (std::map<int, int>{{1, 2}})); }},
    });
}

// Addresses change from run to run, so these messages are matched here by pattern and not kept in
// a golden file.
TEST(Checks, PointersShowTheirAddress) {
    int x = 0;
    const int* some = &x;
    const int* none = nullptr;
    void (*function)() = nullptr;
    const auto failed = failure_of([&] { CASERUN_CHECK_EQ(none, some); });
    EXPECT_TRUE(std::regex_match(failed.message, std::regex("check `none == some` failed\n   left: nullptr\n  right: 0x[0-9a-f]+")))
        << failed.message;
    // A function pointer does not convert to const void* as a data pointer does, so showing it
    // needs a way of its own.
    EXPECT_EQ(failure_of([&] { CASERUN_CHECK_NE(function, nullptr); }).message,
              "check `function != nullptr` failed\n   left: nullptr\n  right: nullptr");
}

// A fatal check inside a throws check's expression ends the case; it is not the exception looked for.
TEST(Checks, AFailingCheckInsideThrowsStillEndsTheCase) {
    // Asking for std::exception is the hardest case: if the failed check were thrown as a type
    // derived from it, CASERUN_CHECK_THROWS would take the failure for the exception it wants and
    // pass.
    const auto fails_a_check = [] { CASERUN_CHECK_EQ(1, 2); };
    const auto failed = failure_of([&] { CASERUN_CHECK_THROWS(fails_a_check(), std::exception); });
    EXPECT_EQ(failed.message, "check `1 == 2` failed\n   left: 1\n  right: 2");
}

TEST(Checks, SplitArgumentsAtTheCommasBetweenThem) {
    using caserun::check_detail::split_arguments;
    // A '<' may open template arguments or compare. Taken as a bracket each time, "a < b, c" would
    // have no comma to split at; never taken as one, "std::pair<int, int>{1, 2}, p" would fall
    // into three parts. Other rows hold signs that only look like brackets or quotes: the '>' of
    // "->", the shifts, and the digit separator in 1'000, which must not open a character literal.
    const std::vector<std::pair<std::string, std::vector<std::string>>> rows = {
        {"a, b", {"a", "b"}},
        {"f(a, b), g{c, d}", {"f(a, b)", "g{c, d}"}},
        {"std::pair<int, int>{1, 2}, p", {"std::pair<int, int>{1, 2}", "p"}},
        {"std::map<int, std::vector<int>>{}, m", {"std::map<int, std::vector<int>>{}", "m"}},
        {"a < b, c", {"a < b", "c"}},
        {"x << 1, y >> 2", {"x << 1", "y >> 2"}},
        {"\"a,b\", ','", {"\"a,b\"", "','"}},
        {"1'000, 2", {"1'000", "2"}},
        {"p->x, q", {"p->x", "q"}},
    };
    for (const auto& [text, parts] : rows) EXPECT_EQ(split_arguments(text, 2), parts) << text;
    // The count is the number of arguments the check takes: three here, as for a near check with
    // its tolerance.
    EXPECT_EQ(split_arguments("a, b, 1e-3", 3), (std::vector<std::string>{"a", "b", "1e-3"}));
}

}  // namespace
