// XML attribute values and one-line CDATA for the JUnit document.
#include <gtest/gtest.h>

#include "caserun/run/report/xml_text.hpp"

namespace {

const std::string kFffd = "\xEF\xBF\xBD";

TEST(XmlText, AttributeReferencesAndForbiddenCharacters) {
    const struct {
        std::string text;
        std::string escaped;
    } cases[] = {
        {"integration", "integration"},
        {"a & b < c > d \"e\"", "a &amp; b &lt; c &gt; d &quot;e&quot;"},
        {"one\ntwo", "one&#xA;two"},
        {"tab\tand\rreturn", "tab\tand\rreturn"},
        {std::string("nul\0esc\x1b", 8), "nul" + kFffd + "esc" + kFffd},
        {"\x7f stays", "\x7f stays"},
        {"bad \xff byte", "bad " + kFffd + " byte"},
        {"\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD", kFffd + kFffd + kFffd},
        {"caf\xc3\xa9 '", "caf\xc3\xa9 '"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(caserun::escape_xml(c.text, caserun::kXmlAttributeReserved), c.escaped) << c.text;
    }
    // Element text keeps its quotes and lines; only a carriage return becomes a reference there.
    EXPECT_EQ(caserun::escape_xml("a \"b\"\r\n<c> & \x01", caserun::kXmlTextReserved),
              "a \"b\"&#xD;\n&lt;c&gt; &amp; " + kFffd);
}

TEST(XmlText, CdataStaysOnOneLineAndSplitsWhatWouldEndIt) {
    const struct {
        std::string text;
        std::string cdata;
    } cases[] = {
        {"", "<![CDATA[]]>"},
        {"ok", "<![CDATA[ok]]>"},
        {"\nok\n", "<![CDATA[]]>&#xA;<![CDATA[ok]]>&#xA;<![CDATA[]]>"},
        {"a\n\nb", "<![CDATA[a]]>&#xA;&#xA;<![CDATA[b]]>"},
        {"x]]>y", "<![CDATA[x]]]]><![CDATA[>y]]>"},
        {"<?xml?>", "<![CDATA[<]]><![CDATA[?xml?>]]>"},
        {"]]>\n", "<![CDATA[]]]]><![CDATA[>]]>&#xA;<![CDATA[]]>"},
        {"<a & b>", "<![CDATA[<a & b>]]>"},
        {"bell\x07 \xc3", "<![CDATA[bell" + kFffd + " " + kFffd + "]]>"},
        {"\xEF\xBF\xBF", "<![CDATA[" + kFffd + "]]>"},
        // Text that ends in a section's opening before a line feed is kept as text, never taken
        // for an empty section.
        {"<![CDATA[\nx", "<![CDATA[<![CDATA[]]>&#xA;<![CDATA[x]]>"},
        {"a<![CDATA[\n\nb<![CDATA[\n", "<![CDATA[a<![CDATA[]]>&#xA;&#xA;<![CDATA[b<![CDATA[]]>&#xA;<![CDATA[]]>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(caserun::to_cdata(c.text), c.cdata) << c.text;
        EXPECT_EQ(caserun::to_cdata(c.text).find('\n'), std::string::npos);
    }
}

// The writers give what the whole-text functions give for the pieces joined, however the text is
// cut: between the two characters of "]]>", "<?" or two line feeds, or inside a character.
TEST(XmlText, WritersGiveTheSameTextWhereverThePiecesAreCut) {
    const std::string inputs[] = {
        "x]]>y]]]>\n\n<?a<<?",
        "]]\n<",
        "a<![CDATA[\n\nb\n",
        "\xE2\x82\xAC\xEF\xBF\xBE\x01\r&\"\xC3",
    };
    for (const std::string& input : inputs) {
        for (std::size_t i = 0; i <= input.size(); ++i) {
            for (std::size_t j = i; j <= input.size(); ++j) {
                const std::string_view pieces[] = {std::string_view(input).substr(0, i),
                                                   std::string_view(input).substr(i, j - i),
                                                   std::string_view(input).substr(j)};
                for (const std::string_view reserved : {caserun::kXmlAttributeReserved, caserun::kXmlTextReserved}) {
                    std::string escaped;
                    caserun::XmlTextWriter text(reserved, [&](std::string_view piece) { escaped += piece; });
                    for (const std::string_view piece : pieces) text.feed(piece);
                    text.finish();
                    EXPECT_EQ(escaped, caserun::escape_xml(input, reserved)) << input << " cut at " << i << ", " << j;
                }
                std::string cdata;
                caserun::CdataWriter sections([&](std::string_view piece) { cdata += piece; });
                for (const std::string_view piece : pieces) sections.feed(piece);
                sections.finish();
                EXPECT_EQ(cdata, caserun::to_cdata(input)) << input << " cut at " << i << ", " << j;
            }
        }
    }
}

}  // namespace
