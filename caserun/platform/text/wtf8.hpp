// Conversion between UTF-16 and WTF-8, the UTF-8 form that also carries unpaired surrogates.
#pragma once

#include <string>
#include <string_view>

namespace caserun::platform {

// Surrogate pairs become one four-byte character; an unpaired surrogate becomes the three-byte
// form of its code point (ED A0..BF ..), so every UTF-16 string has exactly one WTF-8 form.
std::string wtf8_from_utf16(std::u16string_view units);

// The inverse of wtf8_from_utf16. Bytes that are not WTF-8 (ill-formed UTF-8 other than an
// encoded surrogate) become U+FFFD, one per maximal ill-formed subsequence.
std::u16string utf16_from_wtf8(std::string_view bytes);

// True when the UTF-16 string holds no unpaired surrogate.
bool is_well_formed_utf16(std::u16string_view units);

}  // namespace caserun::platform
