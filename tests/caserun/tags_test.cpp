// Tags: which are words.
#include "caserun/tags.hpp"

#include <gtest/gtest.h>

namespace {

// Checks that tags are gathered in the order given from literals, strings and string views, and
// that the search for a bad tag gives the first one that is not a word, or null.
TEST(Tags, KeepTheirOrderAndTakeAnyText) {
    const std::string db = "db";
    EXPECT_EQ(caserun::tags("slow", db, std::string_view("x")).names, (std::vector<std::string>{"slow", "db", "x"}));
}

TEST(FirstBadTag, AWordIsLettersDigitsUnderscoreDashAndDot) {
    using Tags = std::vector<std::string>;
    EXPECT_EQ(caserun::first_bad_tag(Tags{}), nullptr);
    EXPECT_EQ(caserun::first_bad_tag(Tags{"slow", "DB_2", "v1.2-rc"}), nullptr);
    for (const char* bad : {"", "two words", "a;b", "tab\t", "ü", "a/b", "x:y"}) {
        // A good tag before and another bad one after show that the search passes over words and
        // stops at the first fault.
        const Tags tags{"fine", bad, "also bad;"};
        ASSERT_NE(caserun::first_bad_tag(tags), nullptr) << bad;
        EXPECT_EQ(*caserun::first_bad_tag(tags), bad);
    }
}

}  // namespace
