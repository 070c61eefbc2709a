// Declaring cases where they are written: the sorted table, the recorded places and options.
#include "caserun/register.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "caserun/platform/files/files.hpp"
#include "caserun/failure.hpp"

namespace {

// Declared out of order on purpose; the lines are checked below.
constexpr unsigned kZetaLine = __LINE__ + 1;
CASERUN_CASE(zeta_passes) {}
// The constant is the number of the line right after it, so it and the case it belongs to must
// stay adjacent. Even a comment put between them would make RecordTheirOwnPlace fail.
constexpr unsigned kAlphaLine = __LINE__ + 1;
CASERUN_CASE(alpha_is_ignored, caserun::ignored("not on this machine")) { caserun::fail("an ignored case ran"); }
// The expectation is only recorded with the entry. Calling the body directly still throws, which
// RunTheirBodies relies on.
CASERUN_CASE(Mid_fails_as_expected, caserun::CaseKind::integration, caserun::expect_failure("boom")) {
    caserun::fail("boom");
}
// Tags given in two separate options add up in the order written, so this case ends with slow, db,
// net although the kind stands between them.
CASERUN_CASE(tagged, caserun::tags("slow", "db"), caserun::CaseKind::integration, caserun::tags("net")) {}
constexpr unsigned kBenchLine = __LINE__ + 1;
CASERUN_BENCHMARK(bench_counts, caserun::ignored("slow")) {
    int count = 0;
    bencher.iter([&] { ++count; });
}

// Returns a reference into the shared table, which stays valid because the table is made once. An
// unknown name throws, so a misspelt case fails its test with that name in the message.
const caserun::CaseDescriptor& declared(const std::string& name) {
    for (const auto& entry : caserun::registered_cases())
        if (entry.desc.name == name) return entry.desc;
    throw std::runtime_error("not declared: " + name);
}

// Works on its own copy of the path. Expected paths are written with `/` and become `\` where that
// is the platform's separator.
std::string with_separator(std::string path) {
    for (char& c : path)
        if (c == '/') c = caserun::platform::path_separator();
    return path;
}

TEST(RegisteredCases, SortedByteWiseByName) {
    std::vector<std::string> names;
    for (const auto& entry : caserun::registered_cases()) names.push_back(entry.desc.name);
    // Byte order puts capitals before small letters: `M` is 0x4D and `a` is 0x61, so Mid comes
    // first. Other tests fetch entries by the positions 0, 2 and 4 of this list, so a newly
    // declared case may shift them.
    EXPECT_EQ(names, (std::vector<std::string>{"Mid_fails_as_expected", "alpha_is_ignored", "bench_counts", "tagged",
                                               "zeta_passes"}));
    // Made once: the same table at every call.
    EXPECT_EQ(&caserun::registered_cases(), &caserun::registered_cases());
}

TEST(RegisteredCases, RecordTheirOwnPlace) {
    const auto& zeta = declared("zeta_passes");
    EXPECT_EQ(zeta.source_path, with_separator("tests/caserun/register_test.cpp"));
    EXPECT_EQ(zeta.start_line, kZetaLine);
    // The recorded range covers the name alone, not the body, so it starts and ends on one line.
    EXPECT_EQ(zeta.end_line, kZetaLine);
    // The name inside "CASERUN_CASE(" written at the start of the line.
    EXPECT_EQ(zeta.start_col, 14u);
    // The end column is one past the last character: the name has 11 characters, so 14 + 11 = 25.
    EXPECT_EQ(zeta.end_col, 14u + std::string("zeta_passes").size());
    EXPECT_EQ(declared("alpha_is_ignored").start_line, kAlphaLine);
}

TEST(RegisteredCases, CarryTheirOptions) {
    const auto& zeta = declared("zeta_passes");
    // Declared without options, this case shows the defaults: a unit case, not ignored, with no
    // failure expected.
    EXPECT_EQ(zeta.kind, caserun::CaseKind::unit);
    EXPECT_FALSE(zeta.ignore);
    EXPECT_EQ(zeta.expected_failure.mode, caserun::ExpectedFailure::Mode::none);

    const auto& alpha = declared("alpha_is_ignored");
    EXPECT_TRUE(alpha.ignore);
    EXPECT_EQ(alpha.ignore_message, "not on this machine");

    const auto& mid = declared("Mid_fails_as_expected");
    EXPECT_EQ(mid.kind, caserun::CaseKind::integration);
    // Giving expect_failure a text selects the mode that looks for that text within the failure
    // message.
    EXPECT_EQ(mid.expected_failure.mode, caserun::ExpectedFailure::Mode::containing);
    EXPECT_EQ(mid.expected_failure.text, "boom");
}

TEST(RegisteredCases, RunTheirBodies) {
    const auto& table = caserun::registered_cases();
    const auto& zeta = std::get<caserun::CaseFunction>(table[4].function);
    // A body that returns normally yields no value; a failing one leaves by an exception, as the
    // next entry shows.
    EXPECT_EQ(zeta(), std::nullopt);
    const auto& mid = std::get<caserun::CaseFunction>(table[0].function);
    // Capturing keeps the expected report out of this test's own output. GetCapturedStderr must
    // follow, since it also gives standard error back.
    testing::internal::CaptureStderr();  // the failure report
    EXPECT_THROW(mid(), caserun::CaseFailure);
    testing::internal::GetCapturedStderr();
}

// A benchmark is an entry like a case, with its options and place, and a function that takes the Bencher.
TEST(RegisteredCases, BenchmarksAreDeclaredTheSameWay) {
    const auto& entry = caserun::registered_cases()[2];
    EXPECT_EQ(entry.desc.start_line, kBenchLine);
    EXPECT_EQ(entry.desc.start_col, 19u);  // inside "CASERUN_BENCHMARK("
    EXPECT_TRUE(entry.desc.ignore);
    // Stops the test here if the entry holds a plain case, because std::get below would then
    // throw.
    ASSERT_TRUE(std::holds_alternative<caserun::BenchFunction>(entry.function));
    caserun::Bencher bencher;
    bencher.measure = false;
    std::get<caserun::BenchFunction>(entry.function)(bencher);
}

TEST(RegisteredCases, TagsAreAnOptionLikeTheOthers) {
    EXPECT_EQ(declared("tagged").tags, (std::vector<std::string>{"slow", "db", "net"}));
    EXPECT_EQ(declared("tagged").kind, caserun::CaseKind::integration);
    EXPECT_TRUE(declared("zeta_passes").tags.empty());
}

TEST(BadTags, NameTheCaseItsPlaceAndTheTag) {
    caserun::CaseDescriptor desc;
    desc.name = "loads";
    desc.source_path = "a.cpp";
    desc.start_line = 3;
    desc.start_col = 14;
    desc.tags = {"slow", "two words"};
    // Only the tag with the space is reported, although an acceptable one stands before it.
    EXPECT_EQ(caserun::bad_tags(desc),
              "the case `loads` at a.cpp:3:14 has the tag \"two words\": a tag is a word of letters, digits, `_`, `-` "
              "and `.`");
    desc.tags = {"slow"};
    EXPECT_EQ(caserun::bad_tags(desc), std::nullopt);
}

TEST(SortCaseTable, NamesATwiceDeclaredCaseAndBothPlaces) {
    auto entry = [](const char* name, unsigned line) {
        caserun::CaseEntry e;
        e.desc.name = name;
        e.desc.source_path = "a.cpp";
        e.desc.start_line = line;
        e.desc.start_col = 14;
        return e;
    };
    std::vector<caserun::CaseEntry> unique = {entry("b", 1), entry("a", 2)};
    EXPECT_EQ(caserun::sort_case_table(unique), std::nullopt);
    EXPECT_EQ(unique[0].desc.name, "a");

    std::vector<caserun::CaseEntry> twins = {entry("b", 1), entry("same", 7), entry("a", 2), entry("same", 3)};
    EXPECT_EQ(caserun::sort_case_table(twins), "the case `same` is declared twice: at a.cpp:7:14 and at a.cpp:3:14");
}

TEST(SortCaseTable, MovesEveryEntryWholeToItsPlace) {
    // Scrambled into several cycles of different lengths; each function names its own case.
    constexpr int kCount = 60;
    std::vector<caserun::CaseEntry> table;
    for (int i = 0; i < kCount; ++i) {
        // The remainder is taken before 100 is added. As 7 and 60 share no factor, each value from
        // 0 to 59 occurs once: i = 1 gives case_107, and i = 9 gives 63 % 60 = 3, so case_103.
        // Three digits throughout make byte order equal number order.
        const std::string name = "case_" + std::to_string(100 + i * 7 % kCount);
        caserun::CaseEntry e;
        e.desc.name = name;
        e.function = caserun::CaseFunction([name] { return std::optional<std::string>(name); });
        table.push_back(std::move(e));
    }
    ASSERT_EQ(caserun::sort_case_table(table), std::nullopt);
    ASSERT_EQ(table.size(), static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(table[i].desc.name, "case_" + std::to_string(100 + i));
        // Calling the function shows that it travelled with its descriptor; a sort that moved only
        // the names would pass the check above and fail here.
        EXPECT_EQ(std::get<caserun::CaseFunction>(table[i].function)(), table[i].desc.name);
    }
}

}  // namespace
