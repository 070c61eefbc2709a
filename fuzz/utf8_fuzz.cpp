// Fuzzes the lossy UTF-8 decoder against an independent one, which decides by arithmetic on code
// points where the decoder under test follows the table of well-formed byte sequences; and the
// decoder of bytes in pieces, cut where the input's own bytes say, against the whole.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "caserun/platform/text/text.hpp"

namespace {

// How many bytes a sequence with this lead byte has, 0 for a byte that leads none.
std::size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC0 && lead < 0xE0) return 2;
    if (lead >= 0xE0 && lead < 0xF0) return 3;
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    return 0;
}

// Whether some scalar value of a sequence of length n starts with these k bytes: the prefix fixes
// the high bits, so the code points it can reach form one range, which must meet the range of n
// (shortest form, at most U+10FFFF) outside the surrogates.
bool can_complete(std::string_view prefix, std::size_t n) {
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
    return !(low >= 0xD800 && high <= 0xDFFF);
}

std::string reference_lossy(std::string_view bytes) {
    std::string text;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t n = sequence_length(static_cast<unsigned char>(bytes[i]));
        if (n != 0 && i + n <= bytes.size() && can_complete(bytes.substr(i, n), n)) {
            text += bytes.substr(i, n);
            i += n;
            continue;
        }
        // The maximal subpart: the longest prefix that some well-formed sequence starts with.
        std::size_t k = 1;
        if (n != 0 && can_complete(bytes.substr(i, 1), n)) {
            while (k < n && i + k < bytes.size() && can_complete(bytes.substr(i, k + 1), n)) ++k;
        }
        text += "\xEF\xBF\xBD";
        i += k;
    }
    return text;
}

// The text of `bytes` fed to a LossyDecoder in three pieces, cut at `first` and `second`.
std::string in_pieces(std::string_view bytes, std::size_t first, std::size_t second) {
    if (first > second) std::swap(first, second);
    std::string text;
    const auto out = [&](std::string_view piece) { text += piece; };
    caserun::platform::LossyDecoder decoder;
    decoder.feed(bytes.substr(0, first), out);
    decoder.feed(bytes.substr(first, second - first), out);
    decoder.feed(bytes.substr(second), out);
    decoder.finish(out);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string lossy = caserun::platform::to_text_lossy(bytes);
    const std::string expected = reference_lossy(bytes);
    const std::size_t first = size == 0 ? 0 : data[0] % (size + 1);
    const std::size_t second = size == 0 ? 0 : data[size - 1] % (size + 1);
    if (lossy != expected || caserun::platform::is_valid_utf8(bytes) != (expected == bytes) ||
        caserun::platform::to_text_lossy(std::string(bytes)) != expected || !caserun::platform::is_valid_utf8(lossy) ||
        in_pieces(bytes, first, second) != expected || caserun::platform::lossy_text_size(bytes) != expected.size()) {
        std::fprintf(stderr, "the decoders disagree on %zu bytes\n", size);
        std::abort();
    }
    return 0;
}
