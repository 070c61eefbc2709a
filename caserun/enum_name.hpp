// The name of an enumerator, found at compile time from the compiler's own text of a template
// argument: no list of names has to be written.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <limits>
#include <string_view>
#include <type_traits>
#include <utility>

namespace caserun {

namespace enum_name_detail {

// Values from kLowest to kHighest (within the underlying type's range) are looked up.
inline constexpr long long kLowest = -128;
inline constexpr long long kHighest = 255;

// GCC: "... [with auto V = Color::red; ...]"; Clang: "... [V = Color::red]". A value that names
// no enumerator reads "(Color)7" or "(ns::Color)7"; Clang writes "(anonymous namespace)::".
template <auto V>
constexpr std::string_view value_text() {
    return __PRETTY_FUNCTION__;
}

constexpr std::string_view enumerator_of(std::string_view text) {
    const std::size_t start = text.find("V = ");
    if (start == std::string_view::npos) return {};
    text.remove_prefix(start + 4);
    text = text.substr(0, text.find_first_of(";]"));
    if (const std::size_t colons = text.rfind("::"); colons != std::string_view::npos) text.remove_prefix(colons + 2);
    const bool cast = text.find_first_of("()") != std::string_view::npos;
    if (text.empty() || cast || text.front() == '-' || (text.front() >= '0' && text.front() <= '9')) return {};
    return text;
}

// min and max in parentheses: <windows.h> defines them as macros.
template <class E>
constexpr long long lowest() {
    using U = std::underlying_type_t<E>;
    return (std::max<long long>)(kLowest, static_cast<long long>((std::numeric_limits<U>::min)()));
}
template <class E>
constexpr long long highest() {
    using U = std::underlying_type_t<E>;
    if constexpr (std::is_unsigned_v<U> && sizeof(U) >= sizeof(long long)) {
        return kHighest;
    } else {
        return (std::min<long long>)(kHighest, static_cast<long long>((std::numeric_limits<U>::max)()));
    }
}

template <class E, std::size_t... I>
constexpr auto names(std::index_sequence<I...>) {
    return std::array<std::string_view, sizeof...(I)>{
        enumerator_of(value_text<static_cast<E>(lowest<E>() + static_cast<long long>(I))>())...};
}

// The names of E's values from lowest to highest, packed into one array of characters so that
// the compiler's long texts stay out of the program.
template <class E>
struct NameTable {
    static constexpr std::size_t count = static_cast<std::size_t>(highest<E>() - lowest<E>() + 1);
    static constexpr std::size_t total_size() {
        std::size_t size = 0;
        for (const std::string_view name : names<E>(std::make_index_sequence<count>{})) size += name.size();
        return size;
    }
    struct Packed {
        std::array<char, total_size() + 1> chars{};
        std::array<std::size_t, count + 1> starts{};
    };
    static constexpr Packed packed = [] {
        Packed p;
        std::size_t at = 0;
        const auto all = names<E>(std::make_index_sequence<count>{});
        for (std::size_t i = 0; i < count; ++i) {
            p.starts[i] = at;
            for (const char c : all[i]) p.chars[at++] = c;
        }
        p.starts[count] = at;
        return p;
    }();
    static constexpr std::string_view name(std::size_t index) {
        return std::string_view(packed.chars.data() + packed.starts[index], packed.starts[index + 1] - packed.starts[index]);
    }
};

// Converting a value outside an enumeration's range is not a constant expression when the
// enumeration has no fixed underlying type, and Clang refuses it: such enumerations are looked up
// with GCC only.
template <class E>
concept fixed_underlying_type = requires { E{std::underlying_type_t<E>{}}; };

template <class E>
constexpr bool looked_up() {
#if defined(__clang__)
    return fixed_underlying_type<E>;
#else
    return true;
#endif
}

}  // namespace enum_name_detail

// The name of the enumerator `value` equals ("red" for Color::red), or an empty view when no
// enumerator has that value, or when it lies outside -128 to 255.
template <class E>
    requires std::is_enum_v<E>
constexpr std::string_view enum_name(E value) {
    namespace d = enum_name_detail;
    if constexpr (!d::looked_up<E>()) {
        return {};
    } else {
        constexpr long long low = d::lowest<E>();
        constexpr long long high = d::highest<E>();
        const auto raw = static_cast<std::underlying_type_t<E>>(value);
        if (std::cmp_less(raw, low) || std::cmp_greater(raw, high)) return {};
        return d::NameTable<E>::name(static_cast<std::size_t>(static_cast<long long>(raw) - low));
    }
}

}  // namespace caserun
