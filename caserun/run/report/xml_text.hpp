// Texts for the JUnit documents: attribute values and character data.
#pragma once

#include <string>
#include <string_view>

namespace caserun {

// An attribute value: "&", "<", ">", the double quote and the line feed become references;
// invalid UTF-8 and the characters XML 1.0 forbids (C0 controls other than tab, line feed and
// carriage return; U+FFFE, U+FFFF) become U+FFFD. Everything else is copied.
std::string escape_xml_attribute(std::string_view text);

// Element text that keeps its lines: "&", "<" and ">" become references, and so does the
// carriage return, which a reader would otherwise fold into the line feed after it; invalid UTF-8
// and the forbidden characters become U+FFFD, as in attributes.
std::string escape_xml_text(std::string_view text);

// Captured output as CDATA sections that stay on one line: decoded lossily, forbidden characters
// replaced by U+FFFD, "]]>" and "<?" split across sections, each line feed written as "&#xA;"
// between sections, empty sections dropped, the whole wrapped in "<![CDATA[" ... "]]>".
std::string to_cdata(std::string_view bytes);

}  // namespace caserun
