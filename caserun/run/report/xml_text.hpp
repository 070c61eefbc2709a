// Texts for the JUnit documents: attribute values and character data, whole or piece by piece.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "caserun/platform/text/text.hpp"

namespace caserun {

// The characters a place in a document must have as references.
// An attribute value: the markup characters, the double quote that ends it, and the line feed,
// which a reader would otherwise turn into a blank.
inline constexpr std::string_view kXmlAttributeReserved = "&<>\"\n";
// Element text that keeps its lines: the markup characters, and the carriage return, which a
// reader would otherwise fold into the line feed after it.
inline constexpr std::string_view kXmlTextReserved = "&<>\r";

// The text with each character of `reserved` written as a reference ("&amp;", "&lt;", "&gt;",
// "&quot;", "&#xA;", "&#xD;"); invalid UTF-8 and the characters XML 1.0 forbids (C0 controls
// other than tab, line feed and carriage return; U+FFFE, U+FFFF) become U+FFFD. Everything else
// is copied. `reserved` holds only characters of that list.
std::string escape_xml(std::string_view text, std::string_view reserved);

// Captured output as CDATA sections that stay on one line: decoded lossily, forbidden characters
// replaced by U+FFFD, "]]>" and "<?" split across sections, each line feed written as "&#xA;"
// between sections, empty sections dropped, the whole wrapped in "<![CDATA[" ... "]]>".
std::string to_cdata(std::string_view bytes);

// Where the writers below hand what they write: in order, in pieces of up to about 64 KiB.
using TextOut = std::function<void(std::string_view)>;

// escape_xml for a text that comes in pieces, however it is cut: the same bytes as escape_xml of
// the pieces joined, written as they come, with nothing held but a few bytes and a small buffer.
class XmlTextWriter {
public:
    XmlTextWriter(std::string_view reserved, TextOut out);
    void feed(std::string_view bytes);
    // The end of the text: writes what is still held.
    void finish();

private:
    void safe(std::string_view text);

    bool reserved_[256] = {};
    TextOut out_;
    platform::LossyDecoder decoder_;
    std::string buffer_;
};

// to_cdata likewise: the same bytes as to_cdata of the pieces joined.
class CdataWriter {
public:
    explicit CdataWriter(TextOut out);
    void feed(std::string_view bytes);
    // The end of the output: writes what is still held and the last section's end.
    void finish();

private:
    void safe(std::string_view text);
    void put(char c);
    void text(std::string_view text);

    TextOut out_;
    platform::LossyDecoder decoder_;
    std::string buffer_;
    int brackets_ = 0;            // "]" just read, up to two, not yet written: they may start "]]>"
    bool less_than_ = false;      // "<" just read, not yet written: it may start "<?"
    bool open_ = true;            // a section is open
    bool section_waits_ = false;  // a line feed came and no text yet: the next section is not open
};

}  // namespace caserun
