// The text checks: whether they hold, and what their failure shows.
#include "caserun/text_checks.hpp"

#include <regex>

#include "caserun/check_message.hpp"

namespace caserun::check_detail {
namespace {

struct Wording {
    std::string_view verb;   // between the two expressions of the first line
    std::string_view label;  // of the second value's line, right-aligned as "   left:" is
};

Wording wording(TextCheck check) {
    switch (check) {
    case TextCheck::contains: return {"contains", "   part"};
    case TextCheck::starts_with: return {"starts with", " prefix"};
    case TextCheck::ends_with: return {"ends with", " suffix"};
    case TextCheck::matches: break;
    }
    return {"matches", "pattern"};
}

// A text whole, or, when long, the 64 bytes at its start (`at_end`: at its end) and its size.
std::string shown(std::optional<std::string_view> text, bool at_end = false) {
    if (!text) return "nullptr";
    if (text->size() <= kLongText) return value_text_detail::quoted_text(*text);
    const std::size_t bytes = 2 * kWindowBytes;
    return at_end ? text_window(*text, text->size() - bytes, text->size()) : text_window(*text, 0, bytes);
}

// Whether the check holds; a pattern that is no regular expression, or a search the library gives
// up, leaves an error for the message.
bool holds(TextCheck check, std::string_view text, std::string_view part, std::string& error) {
    switch (check) {
    case TextCheck::contains: return text.find(part) != std::string_view::npos;
    case TextCheck::starts_with: return text.starts_with(part);
    case TextCheck::ends_with: return text.ends_with(part);
    case TextCheck::matches: break;
    }
    std::regex pattern;
    try {
        pattern.assign(part.begin(), part.end(), std::regex::ECMAScript);
    } catch (const std::regex_error& e) {
        error = "the pattern is no ECMAScript regular expression: " + std::string(e.what());
        return false;
    }
    try {
        return std::regex_search(text.begin(), text.end(), pattern);
    } catch (const std::regex_error& e) {
        error = "the search gave up: " + std::string(e.what());
        return false;
    }
}

}  // namespace

std::optional<std::string> text_verdict(TextCheck check, std::string_view arguments,
                                        std::optional<std::string_view> text, std::optional<std::string_view> part) {
    std::string error;
    if (text && part && holds(check, *text, *part, error)) return std::nullopt;
    const auto parts = split_arguments(arguments, 2);
    const Wording words = wording(check);
    std::string message = "check `" + parts[0] + " " + std::string(words.verb) + " " + parts[1] + "` failed\n   text: ";
    if (check == TextCheck::starts_with && text && part) {
        const Shown both = shown_texts(*text, *part);
        message += both.left + "\n" + std::string(words.label) + ": " + both.right;
        if (both.first_difference) message += "\n  first difference at index " + std::to_string(*both.first_difference);
    } else {
        const bool at_end = check == TextCheck::ends_with;
        message += shown(text, at_end) + "\n" + std::string(words.label) + ": " + shown(part, at_end);
    }
    if (!error.empty()) message += "\n  error: " + error;
    return message;
}

}  // namespace caserun::check_detail
