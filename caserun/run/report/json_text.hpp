// Escaping run texts for the JSON event stream.
#pragma once

#include <string>
#include <string_view>

namespace caserun {

// Escapes a UTF-8 text for a JSON string, byte by byte: the double quote and backslash get a
// backslash; 0x08, 0x09, 0x0A, 0x0C, 0x0D become \b \t \n \f \r; other bytes below 0x20 and 0x7F
// become \u00xx with lowercase hex. Every other byte, non-ASCII and "/" included, is copied.
std::string escape_json_text(std::string_view text);
// The same, appended to `out`. Byte by byte, so a text may be escaped in pieces cut anywhere.
void append_json_escaped(std::string& out, std::string_view text);

}  // namespace caserun
