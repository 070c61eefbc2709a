// UTF-16 <-> WTF-8 conversion.
#include "caserun/platform/text/wtf8.hpp"

#include <cstdint>

#include "caserun/platform/text/text.hpp"

namespace caserun::platform {

namespace {

// Converts between UTF-16 units and WTF-8 bytes, one character per round. Towards WTF-8, a high
// surrogate directly followed by a low one is joined into one code point, and any other unit is
// encoded as it stands. Towards UTF-16, utf8_step finds each sequence, code_point decodes it and
// append_utf16 writes one or two units.
bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void append_utf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        // U+1F600 leaves F600 here: its upper ten bits, 3D, give D83D and its lower ten, 200, give
        // DE00.
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 | (c >> 10));
        out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    }
}

// The code point of one well-formed sequence.
char32_t code_point(std::string_view sequence) {
    const auto lead = static_cast<unsigned char>(sequence[0]);
    if (sequence.size() == 1) return lead;
    // The mask drops the length marker from the lead byte: 1F for two bytes, 0F for three, 07 for
    // four.
    char32_t c = lead & (0x7F >> sequence.size());
    for (std::size_t k = 1; k < sequence.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(sequence[k]) & 0x3F);
    return c;
}

}  // namespace

std::string wtf8_from_utf16(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (is_high_surrogate(c) && i + 1 < units.size() && is_low_surrogate(units[i + 1])) {
            // The reverse of append_utf16: D83D DE00 gives 10000 + F400 + 200 = 1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        append_code_point(out, c);
    }
    return out;
}

std::u16string utf16_from_wtf8(std::string_view bytes) {
    std::u16string out;
    // Enough for the whole result, since no sequence yields more units than it has bytes.
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        // With surrogates allowed, ED A0 80 decodes to the single unit D800 instead of becoming
        // U+FFFD.
        const Utf8Step step = utf8_step(bytes.substr(i), true);
        append_utf16(out, step.valid ? code_point(bytes.substr(i, step.length)) : U'\uFFFD');
        i += step.length;
    }
    return out;
}

bool is_well_formed_utf16(std::u16string_view units) {
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (is_high_surrogate(units[i]) && i + 1 < units.size() && is_low_surrogate(units[i + 1])) {
            // Steps over the low half, which the next round would otherwise report as unpaired.
            ++i;
        } else if (is_high_surrogate(units[i]) || is_low_surrogate(units[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace caserun::platform
