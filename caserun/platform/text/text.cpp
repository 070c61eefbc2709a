// UTF-8 validation and lossy conversion by substitution of maximal subparts.
#include "caserun/platform/text/text.hpp"

#include <cstdint>
#include <cstring>

namespace caserun::platform {

namespace {

// The accepted range of the first continuation byte after each lead byte; the later ones are
// always 80..BF. ED takes A0..BF only with surrogates: those are the encoded surrogates.
struct LeadRule {
    // 0 marks a byte that cannot begin a multi-byte sequence: a stray continuation byte, C0, C1,
    // or F5 and above.
    std::size_t continuations;
    unsigned char low;
    unsigned char high;
};

LeadRule lead_rule(unsigned char lead, bool surrogates) {
    if (lead >= 0xC2 && lead <= 0xDF) return {1, 0x80, 0xBF};
    // E0 followed by 80..9F would be an overlong form of a code point below U+0800; F0 has the
    // same kind of limit below.
    if (lead == 0xE0) return {2, 0xA0, 0xBF};
    // Has to come before the E1..EF test, which would also match ED and let surrogates through.
    if (lead == 0xED) return {2, 0x80, static_cast<unsigned char>(surrogates ? 0xBF : 0x9F)};
    if (lead >= 0xE1 && lead <= 0xEF) return {2, 0x80, 0xBF};
    if (lead == 0xF0) return {3, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3) return {3, 0x80, 0xBF};
    // F4 90 and up would lie beyond U+10FFFF.
    if (lead == 0xF4) return {3, 0x80, 0x8F};
    return {0, 0, 0};
}

}  // namespace

// Accepts continuation bytes for as long as they fit, so an ill-formed step covers only the bytes
// that fitted and leaves the misfit to start the next step. For E2 82 41 it returns length 2 and
// not valid; 41 is then read as a character of its own.
Utf8Step utf8_step(std::string_view bytes, bool surrogates) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) return {1, true};
    const LeadRule rule = lead_rule(lead, surrogates);
    if (rule.continuations == 0) return {1, false};
    std::size_t taken = 1;
    for (std::size_t i = 0; i < rule.continuations; ++i) {
        if (taken >= bytes.size()) return {taken, false, true};
        const auto next = static_cast<unsigned char>(bytes[taken]);
        const unsigned char low = i == 0 ? rule.low : 0x80;
        const unsigned char high = i == 0 ? rule.high : 0xBF;
        if (next < low || next > high) return {taken, false};
        ++taken;
    }
    return {taken, true};
}

std::size_t valid_utf8_prefix(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        // ASCII runs are the common case: 32 bytes at a time while no high bit is set.
        if (bytes.size() - i >= 32) {
            std::uint64_t words[4];
            // Copied rather than read through a cast pointer, because position i need not be
            // aligned for a 64-bit word.
            std::memcpy(words, bytes.data() + i, sizeof words);
            // The OR keeps a high bit that is set in any of the 32 bytes, so one test covers them
            // all, in either byte order. When it fails, the scan goes on by single characters and
            // tries a block again after each.
            if (((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ULL) == 0) {
                i += 32;
                continue;
            }
        }
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        // Called without surrogates, so an encoded surrogate ends the prefix like any other
        // ill-formed sequence.
        const Utf8Step step = utf8_step(bytes.substr(i));
        if (!step.valid) return i;
        i += step.length;
    }
    return i;
}

// Each continuation byte carries six bits and the lead takes the rest: U+20AC becomes E2 82 AC.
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

bool is_valid_utf8(std::string_view bytes) { return valid_utf8_prefix(bytes) == bytes.size(); }

std::string to_text_lossy(std::string_view bytes) {
    std::string text;
    // A counting pass comes first so that the text is allocated once; a replacement takes three
    // bytes and may stand for a single one, so the input's size would not be enough.
    text.reserve(lossy_text_size(bytes));
    const auto append = [&](std::string_view piece) { text.append(piece); };
    LossyDecoder decoder;
    decoder.feed(bytes, append);
    // Without this, a sequence cut off at the end of the input would be missing from the text.
    decoder.finish(append);
    return text;
}

// Runs the same decoder as to_text_lossy but only adds up the piece sizes, so the two agree: the
// bytes 61 FF count 1 + 3 = 4.
std::size_t lossy_text_size(std::string_view bytes) {
    std::size_t size = 0;
    const auto count = [&](std::string_view piece) { size += piece.size(); };
    LossyDecoder decoder;
    decoder.feed(bytes, count);
    decoder.finish(count);
    return size;
}

// Ill-formed input is converted into a new string, and the argument keeps its content.
std::string to_text_lossy(std::string&& bytes) {
    if (is_valid_utf8(bytes)) return std::move(bytes);
    return to_text_lossy(std::string_view(bytes));
}

}  // namespace caserun::platform
