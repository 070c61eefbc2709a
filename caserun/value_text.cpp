// The text forms of values that need no template: quoting, numbers, addresses, units.
#include "caserun/value_text.hpp"

#include <charconv>

#include "caserun/platform/text/debug_text.hpp"
#include "caserun/platform/text/text.hpp"

namespace caserun::value_text_detail {
namespace {

// Turns values the header's templates have already sorted by kind into the text a report shows.
// Character and string forms meet in two steps: append_utf8 builds UTF-8, and debug_quote escapes
// it, with single_quoted changing the quotes for a lone character. Bytes and addresses go through
// hex, floating values through shortest. No state is kept between calls.
constexpr char32_t kReplacement = 0xFFFD;

bool is_scalar_value(char32_t c) { return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF); }

void append_utf8(std::string& out, char32_t c) {
    platform::append_code_point(out, is_scalar_value(c) ? c : kReplacement);
}

// A text between double quotes made a character between single quotes: the double quote needs no
// escape there, the single quote does.
std::string single_quoted(std::string_view bytes) {
    std::string text = platform::debug_quote(bytes);
    if (text == "\"'\"") return "'\\''";
    if (text == "\"\\\"\"") return "'\"'";
    // Only the two delimiters are swapped, so this relies on debug_quote putting one quote at each
    // end; escapes in between stay as they are.
    text.front() = '\'';
    text.back() = '\'';
    return text;
}

// "0x" and the value in lower-case hexadecimal, at least `digits` of them.
std::string hex(std::uintmax_t value, int digits) {
    std::string text;
    // Digits come out lowest first, so each goes in front. The test follows the body, so 0 still
    // gives a digit: hex(10, 2) makes "a", then pads it to "0a".
    do {
        text.insert(text.begin(), "0123456789abcdef"[value % 16]);
        value /= 16;
    } while (value != 0 || static_cast<int>(text.size()) < digits);
    return "0x" + text;
}

template <class F>
std::string shortest(F value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating null, so the length comes from result.ptr.
    return std::string(buffer, result.ptr);
}

std::string utf16_to_utf8(const char16_t* data, std::size_t size) {
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        const char32_t unit = data[i];
        // The bound is tested before the next unit is read, so a high surrogate at the very end
        // counts as a lone one.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < size && data[i + 1] >= 0xDC00 && data[i + 1] <= 0xDFFF) {
            // Each half carries ten bits: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (data[i + 1] - 0xDC00));
            // The low half is used up; without this step it would be read again as a lone
            // surrogate.
            ++i;
        } else {
            append_utf8(out, unit);  // a lone surrogate becomes U+FFFD
        }
    }
    return out;
}

}  // namespace

std::string quoted_text(std::string_view text) { return platform::debug_quote(text); }

std::string quoted_char(char c) { return single_quoted(std::string_view(&c, 1)); }

std::string quoted_code_point(char32_t c) {
    // Tested before append_utf8, which would turn the value into U+FFFD and hide which one it was.
    // substr(2) drops the "0x".
    if (!is_scalar_value(c)) return "'\\u{" + hex(c, 1).substr(2) + "}'";
    std::string bytes;
    append_utf8(bytes, c);
    return single_quoted(bytes);
}

std::string utf8_of(std::u16string_view text) { return utf16_to_utf8(text.data(), text.size()); }

std::string utf8_of(std::u32string_view text) {
    std::string out;
    for (const char32_t c : text) append_utf8(out, c);
    return out;
}

std::string utf8_of(std::wstring_view text) {
    // A two-byte wchar_t, as on Windows, holds UTF-16 units whose pairs must be joined; a wider
    // one is taken as a whole code point.
    if constexpr (sizeof(wchar_t) == 2) {
        std::u16string units(text.begin(), text.end());
        return utf16_to_utf8(units.data(), units.size());
    } else {
        std::string out;
        for (const wchar_t c : text) append_utf8(out, static_cast<char32_t>(c));
        return out;
    }
}

std::string byte_text(unsigned char byte) { return hex(byte, 2); }

std::string address_text(const volatile void* pointer) {
    if (pointer == nullptr) return "nullptr";
    return hex(reinterpret_cast<std::uintptr_t>(pointer), 1);
}

std::string floating_text(double value) { return shortest(value); }
std::string floating_text(float value) { return shortest(value); }
std::string floating_text(long double value) { return shortest(value); }

std::string duration_text(std::string count, std::intmax_t num, std::intmax_t den) {
    struct Unit {
        std::intmax_t num, den;
        std::string_view suffix;
    };
    static constexpr Unit units[] = {
        {1, 1000000000, "ns"}, {1, 1000000, "\xC2\xB5s"}, {1, 1000, "ms"}, {1, 1, "s"},
        {60, 1, "min"},        {3600, 1, "h"},            {86400, 1, "d"},
    };
    // A std::ratio is kept in lowest terms, so comparing both numbers is enough to find the unit.
    for (const Unit& unit : units)
        if (unit.num == num && unit.den == den) return count + std::string(unit.suffix);
    if (den == 1) return count + "[" + std::to_string(num) + "]s";
    return count + "[" + std::to_string(num) + "/" + std::to_string(den) + "]s";
}

std::string elements_text(std::string_view open, std::string_view close, std::size_t before, const std::string* first,
                          std::size_t shown, std::size_t more) {
    std::string text(open);
    // With 2 before, a and b shown and 3 more, the brackets hold "... 2 more, a, b, ... 3 more".
    if (before > 0) text += "... " + std::to_string(before) + " more";
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0 || before > 0) text += ", ";
        text += first[i];
    }
    if (more > 0) {
        if (shown > 0) text += ", ";
        text += "... " + std::to_string(more) + " more";
    }
    text += close;
    return text;
}

}  // namespace caserun::value_text_detail
