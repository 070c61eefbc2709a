// Texts for the JUnit documents: attribute values and character data.
#include "caserun/run/report/xml_text.hpp"

#include <algorithm>

#include "caserun/platform/text/text.hpp"

namespace caserun {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Valid UTF-8 in which every character XML 1.0 forbids is U+FFFD. A byte below 0x20 is always a
// whole character, and EF BF BE / EF BF BF can only be U+FFFE / U+FFFF in valid UTF-8.
std::string xml_safe_text(std::string_view bytes) {
    const std::string text = platform::to_text_lossy(bytes);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
            out += kReplacement;
        } else if (byte == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
                   (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
            out += kReplacement;
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (auto at = text.find(from); at != std::string_view::npos; at = text.find(from, start)) {
        out.append(text, start, at - start);
        out += to;
        start = at + from.size();
    }
    out.append(text, start);
    return out;
}

}  // namespace

std::string escape_xml(std::string_view text, std::string_view reserved) {
    std::string out;
    for (const char ch : xml_safe_text(text)) {
        if (reserved.find(ch) == std::string_view::npos) {
            out += ch;
            continue;
        }
        switch (ch) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\n': out += "&#xA;"; break;
            case '\r': out += "&#xD;"; break;
            default: out += ch;
        }
    }
    return out;
}

std::string to_cdata(std::string_view bytes) {
    std::string text = xml_safe_text(bytes);
    text = replace_all(text, "]]>", "]]]]><![CDATA[>");
    text = replace_all(text, "<?", "<]]><![CDATA[?");
    // A line feed ends its section and stands between two as a reference. A section left empty
    // between two line feeds is dropped; one at either end stays. Only the sections made here are
    // dropped: text that itself ends in "<![CDATA[" before a line feed stays text.
    std::string cdata = "<![CDATA[";
    auto feed = text.find('\n');
    cdata.append(text, 0, std::min(feed, text.size()));
    bool open = true;
    while (feed != std::string::npos) {
        const std::size_t start = feed + 1;
        feed = text.find('\n', start);
        const std::size_t end = std::min(feed, text.size());
        if (open) cdata += "]]>";
        cdata += "&#xA;";
        open = feed == std::string::npos || end > start;
        if (open) {
            cdata += "<![CDATA[";
            cdata.append(text, start, end - start);
        }
    }
    return cdata + "]]>";
}

}  // namespace caserun
