// Debug quoting of text for failure messages.
#include "caserun/platform/text/debug_text.hpp"

#include <cstdio>

#include "caserun/platform/text/text.hpp"

namespace caserun::platform {

// Walks the text one utf8_step at a time and lets the kind of step choose the output: hex for
// ill-formed bytes, a plain copy for longer characters, and the escape table for single bytes. The
// result therefore stays valid UTF-8 whatever the input holds.
std::string debug_quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        const Utf8Step step = utf8_step(text.substr(i));
        if (!step.valid) {
            // Each byte of an ill-formed sequence is shown on its own.
            for (std::size_t k = 0; k < step.length; ++k) {
                char hex[8];
                // The cast keeps a byte such as FF from being sign-extended as a negative char,
                // which would print more than two digits.
                std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(text[i + k]));
                out += hex;
            }
        } else if (step.length > 1) {
            out.append(text.substr(i, step.length));
        } else {
            const auto c = static_cast<unsigned char>(text[i]);
            switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char hex[10];
                    std::snprintf(hex, sizeof hex, "\\u{%x}", c);
                    out += hex;
                } else {
                    out += static_cast<char>(c);
                }
            }
        }
        // An invalid step is at least one byte long too, so the loop always advances.
        i += step.length;
    }
    out += '"';
    return out;
}

}  // namespace caserun::platform
