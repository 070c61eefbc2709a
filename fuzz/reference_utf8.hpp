// A UTF-8 reader written from the definition, independent of the library's: the targets check the
// library's decoders against it. Surrogates (U+D800..U+DFFF) are code points only where asked
// (WTF-8 writes them; UTF-8 does not).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace reference_utf8 {

enum class Surrogates { refused, allowed };

// How many bytes a sequence with this lead byte has, 0 for a byte that leads none.
inline std::size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC0 && lead < 0xE0) return 2;
    if (lead >= 0xE0 && lead < 0xF0) return 3;
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    return 0;
}

// Whether some code point of a sequence of length n starts with these bytes: the prefix fixes the
// high bits, so the code points it can reach form one range, which must meet the range of n
// (shortest form, at most U+10FFFF), and, with surrogates refused, reach outside them.
inline bool can_complete(std::string_view prefix, std::size_t n, Surrogates surrogates) {
    const auto lead = static_cast<unsigned char>(prefix[0]);
    std::uint32_t low = n == 1 ? lead : lead & (0xFFu >> (n + 1));
    for (std::size_t i = 1; i < prefix.size(); ++i) {
        const auto c = static_cast<unsigned char>(prefix[i]);
        if ((c & 0xC0) != 0x80) return false;
        low = (low << 6) | (c & 0x3F);
    }
    std::uint32_t high = low;
    for (std::size_t i = prefix.size(); i < n; ++i) {
        low <<= 6;
        high = (high << 6) | 0x3F;
    }
    const std::uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    const std::uint32_t longest[] = {0, 0x7F, 0x7FF, 0xFFFF, 0x10FFFF};
    low = std::max(low, shortest[n]);
    high = std::min(high, longest[n]);
    if (low > high) return false;
    // Only surrogates in between: nothing is left.
    return surrogates == Surrogates::allowed || !(low >= 0xD800 && high <= 0xDFFF);
}

// The length of the well-formed sequence at `at`, or 0 when there is none.
inline std::size_t sequence_at(std::string_view bytes, std::size_t at, Surrogates surrogates) {
    const std::size_t n = sequence_length(static_cast<unsigned char>(bytes[at]));
    return n != 0 && at + n <= bytes.size() && can_complete(bytes.substr(at, n), n, surrogates) ? n : 0;
}

// Where no sequence is: the length of the maximal subpart at `at`, the longest prefix that some
// well-formed sequence starts with (at least 1).
inline std::size_t maximal_subpart(std::string_view bytes, std::size_t at, Surrogates surrogates) {
    const std::size_t n = sequence_length(static_cast<unsigned char>(bytes[at]));
    std::size_t k = 1;
    if (n != 0 && can_complete(bytes.substr(at, 1), n, surrogates)) {
        while (k < n && at + k < bytes.size() && can_complete(bytes.substr(at, k + 1), n, surrogates)) ++k;
    }
    return k;
}

}  // namespace reference_utf8
