// UTF-16 <-> WTF-8 conversion.
#include "platform/wtf8.hpp"

#include <cstdint>

namespace platform {

namespace {

bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Does not reject surrogates: a lone one falls in the three-byte branch, so D800 becomes ED A0 80,
// a form strict UTF-8 forbids but lead_rule accepts on the way back.
void append_code_point(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// A lone surrogate is below 0x10000 and passes through as one unit, which lets unpaired units
// survive the round trip.
void append_utf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        // The subtraction leaves 20 bits, ten for each half: 1F600 gives F600, hence D83D and
        // DE00.
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 | (c >> 10));
        out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    }
}

// The accepted range of the first continuation byte after a lead byte, as in UTF-8, except that
// ED also takes A0..BF: the encoded surrogates.
struct LeadRule {
    int continuations;
    unsigned char low;
    unsigned char high;
};

// The narrowed ranges after E0 and F0 shut out overlong forms, and the one after F4 stops at
// 10FFFF. Zero continuations marks a byte that cannot lead: 80..C1 and F5..FF.
LeadRule lead_rule(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return {1, 0x80, 0xBF};
    if (lead == 0xE0) return {2, 0xA0, 0xBF};
    if (lead >= 0xE1 && lead <= 0xEF) return {2, 0x80, 0xBF};
    if (lead == 0xF0) return {3, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3) return {3, 0x80, 0xBF};
    if (lead == 0xF4) return {3, 0x80, 0x8F};
    return {0, 0, 0};
}

}  // namespace

std::string wtf8_from_utf16(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        // A high surrogate at the end of the input, or without a low one after it, is encoded by
        // itself.
        if (is_high_surrogate(c) && i + 1 < units.size() && is_low_surrogate(units[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        append_code_point(out, c);
    }
    return out;
}

std::u16string utf16_from_wtf8(std::string_view bytes) {
    std::u16string out;
    // Enough for any input, as no sequence yields more units than it has bytes; four bytes give at
    // most two.
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out += static_cast<char16_t>(lead);
            ++i;
            continue;
        }
        const LeadRule rule = lead_rule(lead);
        // Keeps the payload bits of the lead: the mask is 1F, 0F or 07 for one, two or three
        // continuations.
        char32_t c = lead & (0x7F >> (rule.continuations + 1));
        std::size_t taken = 1;
        bool valid = rule.continuations > 0;
        for (int k = 0; valid && k < rule.continuations; ++k) {
            const auto next = i + taken < bytes.size() ? static_cast<unsigned char>(bytes[i + taken]) : 0;
            const unsigned char low = k == 0 ? rule.low : 0x80;
            const unsigned char high = k == 0 ? rule.high : 0xBF;
            // The offending byte is not counted in `taken`, so it is read again as a possible
            // lead: E2 82 41 gives one U+FFFD and then "A".
            if (i + taken >= bytes.size() || next < low || next > high) {
                valid = false;
                break;
            }
            c = (c << 6) | (next & 0x3F);
            ++taken;
        }
        append_utf16(out, valid ? c : U'\uFFFD');
        i += taken;
    }
    return out;
}

bool is_well_formed_utf16(std::u16string_view units) {
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (is_high_surrogate(units[i]) && i + 1 < units.size() && is_low_surrogate(units[i + 1])) {
            // Steps over the low half, so a low surrogate met by the next branch is always
            // unpaired.
            ++i;
        } else if (is_high_surrogate(units[i]) || is_low_surrogate(units[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace platform
