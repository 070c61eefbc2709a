// The text a check shows for a value: caserun::show, and the two hooks for a type of your own.
#pragma once

#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <optional>
#include <ostream>
#include <ranges>
#include <ratio>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "caserun/enum_name.hpp"

namespace caserun {

// The hook for a type you cannot put a function beside (a type of another library): specialise
// it with a static to_text.
//
//   template <> struct caserun::ValueText<geo::Point> {
//       static std::string to_text(const geo::Point& p) { return caserun::show(p.x) + "," + caserun::show(p.y); }
//   };
//
// The other hook is a function `std::string to_text(const T&)` in T's own namespace, found by
// argument-dependent lookup. A hook wins over every built-in form.
template <class T>
struct ValueText;

// Ranges show at most this many elements, then how many more there are.
inline constexpr std::size_t kShownElements = 32;

template <class T>
std::string show(const T& value);

namespace value_text_detail {

// Texts in double quotes, and characters in single quotes, with the escapes of the reports:
// \t \r \n \0 \\ \", other control characters as \u{1b}, bytes that are not UTF-8 as \xff.
std::string quoted_text(std::string_view text);
std::string quoted_char(char c);
// A character that is a code point (char16_t, char32_t, wchar_t): quoted as its UTF-8 text; a
// value that is no Unicode scalar value as '\u{d800}'.
std::string quoted_code_point(char32_t c);
// Text of other character types as UTF-8, each unit that is not part of valid text becoming U+FFFD.
std::string utf8_of(std::u16string_view text);
std::string utf8_of(std::u32string_view text);
std::string utf8_of(std::wstring_view text);

std::string byte_text(unsigned char byte);                // 0x1f
std::string address_text(const volatile void* pointer);   // 0x7ffd5a1c, or nullptr
std::string floating_text(double value);                  // the shortest text that reads back as the value
std::string floating_text(float value);
std::string floating_text(long double value);
// A duration's count with its unit: "250ms", "1.5s", "3[1/30]s".
std::string duration_text(std::string count, std::intmax_t num, std::intmax_t den);
// Ranges: "[a, b, ... 968 more]", "{...}" for sets and maps; a window of a long range also
// starts with "... 732 more, ".
std::string elements_text(std::string_view open, std::string_view close, std::size_t before, const std::string* first,
                          std::size_t shown, std::size_t more);

// Keeps unqualified calls below from finding anything but a user's to_text.
void to_text() = delete;

template <class T>
concept user_function_hook = requires(const T& value) {
    { to_text(value) } -> std::convertible_to<std::string>;
};

}  // namespace value_text_detail

template <class T>
concept has_value_text_hook = requires(const T& value) {
    { ValueText<T>::to_text(value) } -> std::convertible_to<std::string>;
};

namespace value_text_detail {

template <class T, template <class...> class Template>
inline constexpr bool is_instance_of = false;
template <template <class...> class Template, class... Args>
inline constexpr bool is_instance_of<Template<Args...>, Template> = true;

template <class T>
inline constexpr bool is_duration = false;
template <class Rep, class Period>
inline constexpr bool is_duration<std::chrono::duration<Rep, Period>> = true;

// Integers other than bool and the character types (signed and unsigned char count as integers).
template <class T>
concept plain_integer = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
                        !std::same_as<T, wchar_t> && !std::same_as<T, char8_t> && !std::same_as<T, char16_t> &&
                        !std::same_as<T, char32_t>;

template <class T>
concept code_point_char = std::same_as<T, char16_t> || std::same_as<T, char32_t> || std::same_as<T, wchar_t>;

template <class T>
concept streamable = requires(std::ostream& out, const T& value) { out << value; };

// Ranges a check walks element by element: iterable through a const reference.
template <class T>
concept shown_range = std::ranges::input_range<const T>;

template <class T>
concept map_like = requires {
    typename T::key_type;
    typename T::mapped_type;
};
template <class T>
concept set_like = requires { typename T::key_type; } && !map_like<T>;

// A text of char: a string, a view, a literal, a non-null char pointer.
template <class T>
std::optional<std::string_view> char_text(const T& value) {
    if constexpr (std::is_pointer_v<T>) {
        if (value == nullptr) return std::nullopt;
    }
    return std::string_view(value);
}
template <class T>
concept char_text_like = std::is_convertible_v<const T&, std::string_view> && !std::same_as<T, std::nullptr_t>;

// Texts of every character type: strings, views, literals, character pointers.
template <class T>
concept text_like = !std::same_as<T, std::nullptr_t> &&
                    (std::is_convertible_v<const T&, std::string_view> ||
                     std::is_convertible_v<const T&, std::u8string_view> ||
                     std::is_convertible_v<const T&, std::u16string_view> ||
                     std::is_convertible_v<const T&, std::u32string_view> ||
                     std::is_convertible_v<const T&, std::wstring_view>);

template <class T>
std::string text_value(const T& value) {
    if constexpr (std::is_pointer_v<T>) {
        if (value == nullptr) return "nullptr";
    }
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return quoted_text(std::string_view(value));
    } else if constexpr (std::is_convertible_v<const T&, std::u8string_view>) {
        const std::u8string_view text(value);
        return quoted_text(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
    } else if constexpr (std::is_convertible_v<const T&, std::u16string_view>) {
        return quoted_text(utf8_of(std::u16string_view(value)));
    } else if constexpr (std::is_convertible_v<const T&, std::u32string_view>) {
        return quoted_text(utf8_of(std::u32string_view(value)));
    } else {
        return quoted_text(utf8_of(std::wstring_view(value)));
    }
}

template <class T>
constexpr std::string_view opening() { return map_like<T> || set_like<T> ? "{" : "["; }
template <class T>
constexpr std::string_view closing() { return map_like<T> || set_like<T> ? "}" : "]"; }

// A map's element shows as "key: value".
template <class Range, class Element>
std::string element_text(const Element& element) {
    if constexpr (map_like<Range> && is_instance_of<Element, std::pair>) {
        return show(element.first) + ": " + show(element.second);
    } else {
        return show(element);
    }
}

template <class T>
std::string range_text(const T& range) {
    using Element = std::ranges::range_value_t<const T>;
    std::string shown[kShownElements];
    std::size_t count = 0;
    std::size_t more = 0;
    for (const auto& element : range) {
        if (count < kShownElements) {
            shown[count++] = element_text<T>(static_cast<const Element&>(element));
        } else {
            ++more;
        }
    }
    return elements_text(opening<T>(), closing<T>(), 0, shown, count, more);
}

template <class Tuple, std::size_t... I>
std::string tuple_text(const Tuple& tuple, std::index_sequence<I...>) {
    std::string text = "(";
    ((text += (I == 0 ? "" : ", "), text += show(std::get<I>(tuple))), ...);
    return text + ")";
}

template <class Period>
std::string duration_of(std::string count) {
    return duration_text(std::move(count), Period::num, Period::den);
}

}  // namespace value_text_detail

// The text of `value` as a failing check shows it. In this order: a hook (ValueText<T>, then a
// to_text function beside T); bool; characters; nullptr; texts (quoted and escaped); std::byte;
// enums (the enumerator's name where known, else the number); integers; floating values (the
// shortest text that reads back the same); pointers (the address); durations; std::optional,
// std::variant, pairs and tuples; ranges and containers, element by element, cut after
// kShownElements; then anything with operator<<; else "<a value with no text form>".
template <class T>
std::string show(const T& value) {
    namespace d = value_text_detail;
    using d::to_text;
    if constexpr (has_value_text_hook<T>) {
        return std::string(ValueText<T>::to_text(value));
    } else if constexpr (d::user_function_hook<T>) {
        return std::string(to_text(value));
    } else if constexpr (std::same_as<T, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::same_as<T, char>) {
        return d::quoted_char(value);
    } else if constexpr (std::same_as<T, char8_t>) {
        return d::quoted_char(static_cast<char>(value));
    } else if constexpr (d::code_point_char<T>) {
        return d::quoted_code_point(static_cast<char32_t>(value));
    } else if constexpr (std::same_as<T, std::nullptr_t>) {
        return "nullptr";
    } else if constexpr (std::same_as<T, std::filesystem::path>) {
        // A path is a range of paths: shown as its text instead.
        const std::u8string text = value.u8string();
        return d::quoted_text(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
    } else if constexpr (d::text_like<T>) {
        return d::text_value(value);
    } else if constexpr (std::same_as<T, std::byte>) {
        return d::byte_text(static_cast<unsigned char>(value));
    } else if constexpr (std::is_enum_v<T>) {
        if (const std::string_view name = enum_name(value); !name.empty()) return std::string(name);
        return show(static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (d::plain_integer<T>) {
        return std::to_string(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        return d::floating_text(value);
    } else if constexpr (std::is_pointer_v<T>) {
        if constexpr (std::is_function_v<std::remove_pointer_t<T>>) {
            return d::address_text(reinterpret_cast<const volatile void*>(value));
        } else {
            return d::address_text(value);
        }
    } else if constexpr (d::is_duration<T>) {
        return d::duration_of<typename T::period>(show(value.count()));
    } else if constexpr (d::is_instance_of<T, std::optional>) {
        return value ? "optional(" + show(*value) + ")" : std::string("nullopt");
    } else if constexpr (std::same_as<T, std::nullopt_t>) {
        return "nullopt";
    } else if constexpr (std::same_as<T, std::monostate>) {
        return "monostate";
    } else if constexpr (d::is_instance_of<T, std::variant>) {
        if (value.valueless_by_exception()) return "variant(valueless)";
        return std::visit(
            [&](const auto& alternative) {
                return "variant(" + std::to_string(value.index()) + ": " + show(alternative) + ")";
            },
            value);
    } else if constexpr (d::is_instance_of<T, std::pair> || d::is_instance_of<T, std::tuple>) {
        return d::tuple_text(value, std::make_index_sequence<std::tuple_size_v<T>>{});
    } else if constexpr (d::shown_range<T>) {
        return d::range_text(value);
    } else if constexpr (d::streamable<T>) {
        std::ostringstream out;
        out << value;
        return out.str();
    } else {
        return "<a value with no text form>";
    }
}

}  // namespace caserun
