// Conversion between UTF-16 and WTF-8.
#include "caserun/platform/text/wtf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Pair {
    std::u16string utf16;
    std::string wtf8;
};

TEST(Wtf8, ConvertsBothWaysIncludingUnpairedSurrogates) {
    const std::vector<Pair> pairs = {
        {u"", ""},
        {u"plain ascii", "plain ascii"},
        {std::u16string(u"nul\0inside", 10), std::string("nul\0inside", 10)},
        {u"caf\u00e9 \u20ac", "caf\xC3\xA9 \xE2\x82\xAC"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},                       // a surrogate pair: one 4-byte character
        {u"\xD800", "\xED\xA0\x80"},                               // lone high surrogate
        {u"a\xDFFFz", "a\xED\xBF\xBFz"},                           // lone low surrogate
        {u"\xDC00\xD800", "\xED\xB0\x80\xED\xA0\x80"},             // a pair in the wrong order stays two
        {u"\xD83D\xD83D\xDE00", "\xED\xA0\xBD\xF0\x9F\x98\x80"},   // high, then a full pair
        {u"\xFFFF\x0800\x07FF\x0080\x007F", "\xEF\xBF\xBF\xE0\xA0\x80\xDF\xBF\xC2\x80\x7F"},
    };
    for (const auto& pair : pairs) {
        EXPECT_EQ(caserun::platform::wtf8_from_utf16(pair.utf16), pair.wtf8);
        EXPECT_EQ(caserun::platform::utf16_from_wtf8(pair.wtf8), pair.utf16);
    }
}

TEST(Wtf8, ReplacesBytesThatAreNotWtf8) {
    const std::vector<Pair> cases = {
        {u"ab\uFFFDcd", "ab\xFF" "cd"},
        {u"\uFFFD\uFFFD", "\xC0\xAF"},             // overlong form: two ill-formed bytes
        {u"\uFFFD", "\xE2\x82"},                   // cut off by the end
        {u"\uFFFD\uFFFD\uFFFD", "\xF0\x80\x80"},   // F0 wants 90..BF first
        {u"x\uFFFD\uFFFDy", "x\xF4\x90y"},         // beyond U+10FFFF: F4, then a stray 90
        {u"\uFFFD", "\x80"},
    };
    for (const auto& c : cases) EXPECT_EQ(caserun::platform::utf16_from_wtf8(c.wtf8), c.utf16) << c.wtf8;
}

TEST(Wtf8, WellFormedUtf16HasNoUnpairedSurrogate) {
    EXPECT_TRUE(caserun::platform::is_well_formed_utf16(u""));
    EXPECT_TRUE(caserun::platform::is_well_formed_utf16(u"caf\u00e9 \U0001F600"));
    EXPECT_FALSE(caserun::platform::is_well_formed_utf16(u"\xD800"));
    EXPECT_FALSE(caserun::platform::is_well_formed_utf16(u"a\xDC00"));
    EXPECT_FALSE(caserun::platform::is_well_formed_utf16(u"\xDC00\xD800"));
}

}  // namespace
