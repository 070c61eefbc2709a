// UTF-8 helpers shared by every layer: validity and lossy conversion of captured bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace caserun::platform {

// Platform strings (paths, environment names and values, program arguments) are std::string
// everywhere: raw bytes on POSIX, and on Windows WTF-8, the UTF-8 form that can also carry the
// unpaired surrogates a UTF-16 value may hold. So a value is valid Unicode text exactly when it
// is valid UTF-8, on both platforms.

bool is_valid_utf8(std::string_view bytes);

// Appends the UTF-8 encoding of a code point up to U+10FFFF. A surrogate is encoded as it is (the
// WTF-8 form); callers that want text replace it first.
void append_code_point(std::string& out, char32_t c);

// The first step of a UTF-8 scan of bytes (which must not be empty): the length of the
// well-formed character it starts with, or, when valid is false, the length of the maximal
// ill-formed subsequence there (at least 1). With surrogates (WTF-8), an encoded surrogate
// (ED A0..BF ..) is a well-formed character too.
struct Utf8Step {
    std::size_t length = 0;
    bool valid = false;
};
Utf8Step utf8_step(std::string_view bytes, bool surrogates = false);

// Replaces each maximal ill-formed UTF-8 subsequence with U+FFFD (EF BF BD), the Unicode
// Standard's substitution of maximal subparts. Valid input is returned as it is: the rvalue
// overload then moves it, so no copy is made.
std::string to_text_lossy(std::string&& bytes);
std::string to_text_lossy(std::string_view bytes);

}  // namespace caserun::platform
