// Texts for the JUnit documents: attribute values and character data.
#pragma once

#include <string>
#include <string_view>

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

}  // namespace caserun
