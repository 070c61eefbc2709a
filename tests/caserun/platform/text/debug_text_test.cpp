// Debug quoting: the one scheme failure messages use to show a text.
#include "caserun/platform/text/debug_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

TEST(DebugQuote, EscapesControlsQuotesAndInvalidBytes) {
    // Raw strings show the expected backslashes as they are. NUL, tab, CR and LF have short
    // escapes, other controls become hex without leading zeros, and each invalid byte is escaped
    // by itself. "ab\xFF" is split from "cd" because c and d would be read as further hex digits.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", R"("")"},
        {"plain", R"("plain")"},
        {R"(C:\vorn.exe)", R"("C:\\vorn.exe")"},
        {R"(say "hi")", R"("say \"hi\"")"},
        {"it's", R"("it's")"},
        {"t\tr\rn\n", R"("t\tr\rn\n")"},
        {std::string("a\0b", 3), R"("a\0b")"},
        {"\x1b[0m\x7f\x01", R"("\u{1b}[0m\u{7f}\u{1}")"},
        {"caf\xC3\xA9 \xE2\x82\xAC", "\"caf\xC3\xA9 \xE2\x82\xAC\""},
        {"ab\xFF" "cd", R"("ab\xffcd")"},
        {"\xE2\x82" "x", R"("\xe2\x82x")"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(caserun::platform::debug_quote(in), out);
}

}  // namespace
