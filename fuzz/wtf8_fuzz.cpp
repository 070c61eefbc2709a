// Fuzzes the WTF-8 conversions. The input read as UTF-16 units comes back from its WTF-8 form
// unchanged, and that form is WTF-8; the input read as bytes is decoded as an independent decoder
// does it, which decides by arithmetic on code points, and comes back unchanged exactly when it
// is WTF-8.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "caserun/platform/text/wtf8.hpp"
#include "fuzz/reference_utf8.hpp"

namespace {

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
}

bool is_high(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The code points of the bytes, nothing standing for each maximal subpart that is none.
std::vector<std::optional<char32_t>> decode(std::string_view bytes) {
    using reference_utf8::Surrogates;
    std::vector<std::optional<char32_t>> points;
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (const std::size_t n = reference_utf8::sequence_at(bytes, i, Surrogates::allowed)) {
            const auto lead = static_cast<unsigned char>(bytes[i]);
            char32_t c = n == 1 ? lead : lead & (0xFFu >> (n + 1));
            for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
            points.emplace_back(c);
            i += n;
            continue;
        }
        points.emplace_back(std::nullopt);
        i += reference_utf8::maximal_subpart(bytes, i, Surrogates::allowed);
    }
    return points;
}

// WTF-8: every sequence well formed, and no surrogate pair written as two surrogates.
bool is_wtf8(const std::vector<std::optional<char32_t>>& points) {
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!points[i]) return false;
        if (i + 1 < points.size() && is_high(*points[i]) && points[i + 1] && is_low(*points[i + 1])) return false;
    }
    return true;
}

std::u16string to_units(const std::vector<std::optional<char32_t>>& points) {
    std::u16string units;
    for (const auto& point : points) {
        const char32_t c = point.value_or(U'\uFFFD');
        if (c < 0x10000) {
            units += static_cast<char16_t>(c);
        } else {
            units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return units;
}

bool has_unpaired_surrogate(std::u16string_view units) {
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (is_high(units[i]) && i + 1 < units.size() && is_low(units[i + 1])) ++i;
        else if (is_high(units[i]) || is_low(units[i])) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace caserun::platform;

    std::u16string units;
    for (std::size_t i = 0; i + 1 < size; i += 2) units += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    const std::string wtf8 = wtf8_from_utf16(units);
    require(utf16_from_wtf8(wtf8) == units, "UTF-16 comes back from its WTF-8 form");
    const auto wtf8_points = decode(wtf8);
    require(is_wtf8(wtf8_points), "the WTF-8 form is WTF-8");
    require(is_well_formed_utf16(units) == !has_unpaired_surrogate(units), "well-formed UTF-16 is told apart");

    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::u16string decoded = utf16_from_wtf8(bytes);
    const auto points = decode(bytes);
    require(decoded == to_units(points), "the decoders agree");
    const std::string again = wtf8_from_utf16(decoded);
    require((again == bytes) == is_wtf8(points), "bytes come back exactly when they are WTF-8");
    require(utf16_from_wtf8(again) == decoded, "the WTF-8 form of decoded bytes decodes the same");
    return 0;
}
