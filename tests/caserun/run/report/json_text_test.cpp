// Escaping run texts for JSON strings.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "caserun/run/report/json_text.hpp"

namespace {

// Checks the JSON escaper in two ways: against a table of exact escaped texts, and by parsing its
// output with nlohmann::json to get the input back.
TEST(JsonText, EscapesQuotesBackslashesAndControlBytes) {
    const struct {
        // A std::string, so that the row starting with a NUL byte keeps all five of its bytes
        // through the explicit length.
        std::string text;
        const char* escaped;
    } cases[] = {
        {"plain name", "plain name"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"C:\\tests\\x", "C:\\\\tests\\\\x"},
        {"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
        {std::string("\x00\x01\x0b\x1b\x1f", 5), "\\u0000\\u0001\\u000b\\u001b\\u001f"},
        {"\x7f", "\\u007f"},
        {"a/b", "a/b"},
        {"caf\xc3\xa9 \xe2\x9c\x93", "caf\xc3\xa9 \xe2\x9c\x93"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(caserun::escape_json_text(c.text), c.escaped);
}

TEST(JsonText, EveryByteBelowSpaceReadsBackUnchanged) {
    std::string all;
    // The range takes in all of ASCII, 0x7f included, and stops there because a lone byte from
    // 0x80 up is not valid UTF-8 and the parser would reject it.
    for (int byte = 0; byte < 0x80; ++byte) all += static_cast<char>(byte);
    const auto parsed = nlohmann::json::parse("\"" + caserun::escape_json_text(all) + "\"");
    EXPECT_EQ(parsed.get<std::string>(), all);
}

}  // namespace
