// Golden files: a text compared with the file that holds what it should be.
//
//   CASERUN_CHECK_GOLDEN(text, path);
//   CASERUN_CHECK_GOLDEN(text, path, scrub);   // scrub: std::string(std::string)
//   CASERUN_EXPECT_GOLDEN(...)                 // the same, and the case goes on
//
// The text, first given to `scrub` when there is one (to replace what varies from run to run: a
// folder's path, a time), must equal the file's bytes. With CASERUN_UPDATE_GOLDEN set and not
// empty, the check writes the scrubbed text to the file instead (making the missing folders,
// leaving an equal file untouched) and passes. A relative path is taken from the current folder.
// A mismatch shows the file's path and a unified diff, `-` lines the file's and `+` lines the
// text's; a missing file says how to write it:
//
//   check `report` equals the golden file "golden/report.txt" failed
//   --- golden/report.txt
//   +++ report
//   @@ -1,2 +1,2 @@
//   -took 1.5s
//   +took 1.6s
//    ok
//   note: run with `CASERUN_UPDATE_GOLDEN=1` environment variable to rewrite the golden file
#pragma once

#include <concepts>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "caserun/check_note.hpp"
#include "caserun/value_text.hpp"

namespace caserun {

// The environment variable that makes golden checks rewrite their files.
inline constexpr std::string_view kUpdateGoldenVar = "CASERUN_UPDATE_GOLDEN";

}  // namespace caserun

namespace caserun::check_detail {

using Scrub = std::function<std::string(std::string)>;

// The failure message of a golden check, or nothing when it holds (or rewrote the file).
// `arguments` are the macro's `count` arguments as written; a null text fails.
std::optional<std::string> golden_verdict(std::string_view arguments, std::size_t count,
                                          std::optional<std::string_view> text, const std::string& path,
                                          const Scrub& scrub);

template <class T>
concept golden_path = value_text_detail::char_text_like<T> || std::same_as<T, std::filesystem::path>;

template <class T>
std::string golden_path_text(const T& path) {
    if constexpr (std::same_as<T, std::filesystem::path>) {
        const std::u8string text = path.u8string();
        return std::string(reinterpret_cast<const char*>(text.data()), text.size());
    } else {
        return std::string(value_text_detail::char_text(path).value_or(""));
    }
}

// The third argument, when there is one, takes the text and returns it scrubbed.
template <class... Args>
inline constexpr bool scrubs_text = true;
template <class Text, class Path, class Scrub>
inline constexpr bool scrubs_text<Text, Path, Scrub> = std::is_invocable_r_v<std::string, const Scrub&, std::string>;

template <class... Args>
std::optional<std::string> golden(std::string_view arguments, const Args&... args) {
    static_assert(sizeof...(Args) == 2 || sizeof...(Args) == 3,
                  "CASERUN_CHECK_GOLDEN takes the text, the golden file's path and, when parts of the text vary, "
                  "a function that replaces them: CASERUN_CHECK_GOLDEN(text, path, scrub)");
    if constexpr (sizeof...(Args) == 2 || sizeof...(Args) == 3) {
        const auto all = std::tie(args...);
        using Text = std::remove_cvref_t<decltype(std::get<0>(all))>;
        using Path = std::remove_cvref_t<decltype(std::get<1>(all))>;
        static_assert(value_text_detail::char_text_like<Text>,
                      "CASERUN_CHECK_GOLDEN compares a text of char (std::string, std::string_view, a literal)");
        static_assert(golden_path<Path>,
                      "CASERUN_CHECK_GOLDEN takes the golden file's path as a std::filesystem::path or a text");
        constexpr bool scrubs = scrubs_text<Args...>;
        static_assert(scrubs, "the third argument of CASERUN_CHECK_GOLDEN is a function that takes the text as a "
                              "std::string and returns it with its varying parts replaced");
        if constexpr (value_text_detail::char_text_like<Text> && golden_path<Path> && scrubs) {
            Scrub scrub;
            if constexpr (sizeof...(Args) == 3) scrub = std::get<2>(all);
            return golden_verdict(arguments, sizeof...(Args), value_text_detail::char_text(std::get<0>(all)),
                                  golden_path_text(std::get<1>(all)), scrub);
        }
    }
    return std::nullopt;
}

}  // namespace caserun::check_detail

#define CASERUN_CHECK_GOLDEN(...)                                                                    \
    CASERUN_VERDICT_(true, ::caserun::check_detail::golden(#__VA_ARGS__, __VA_ARGS__))
#define CASERUN_EXPECT_GOLDEN(...)                                                                   \
    CASERUN_VERDICT_(false, ::caserun::check_detail::golden(#__VA_ARGS__, __VA_ARGS__))
