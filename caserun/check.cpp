// The failure messages of the checks.
#include "caserun/check.hpp"

#include <algorithm>
#include <cctype>

#include "caserun/failure_report.hpp"
#include "caserun/line_diff.hpp"
#include "caserun/platform/diagnostics/demangle.hpp"
#include "caserun/trace.hpp"

namespace caserun::check_detail {
namespace {

// In UTF-8 a byte of the form 10xxxxxx continues a character begun by an earlier byte, so
// text_window must not cut just before one.
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Where the commas that part the arguments may be: not inside brackets, parentheses, braces or
// literals. Each candidate keeps how many '<' are open before it (operators aside).
struct Comma {
    std::size_t at;
    int angles;
};

// Walks the text once, skipping literals and counting open brackets. In `f(a, b), c` only the
// comma at index 7 is kept, since the one at index 3 stands at depth 1.
std::vector<Comma> top_level_commas(std::string_view text) {
    std::vector<Comma> commas;
    int depth = 0;
    int angles = 0;
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            // The character after a backslash is skipped unread, so an escaped quote does not end
            // the literal.
            if (c == '\\') ++i;
            else if (c == quote) quote = 0;
            continue;
        }
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        const char before = i > 0 ? text[i - 1] : '\0';
        switch (c) {
        case '"':
        case '\'':
            // A digit separator (1'000) is no quote.
            if (c == '\'' && std::isalnum(static_cast<unsigned char>(before)) && std::isalnum(static_cast<unsigned char>(next)))
                break;
            quote = c;
            break;
        case '(': case '[': case '{': ++depth; break;
        case ')': case ']': case '}': --depth; break;
        case '<':
            // `<<` and `<=` are stepped over whole, otherwise the second `<` of a shift would
            // count as an open angle.
            if (next == '<' || next == '=') ++i;
            else if (depth == 0) ++angles;
            break;
        case '>':
            if (before == '-' || next == '=') break;
            // With fewer than two angles open, `>>` is taken as a shift. In
            // `std::vector<std::vector<int>>{}` two are open, so each `>` closes one and the count
            // returns to 0.
            if (next == '>' && angles < 2) { ++i; break; }
            if (depth == 0 && angles > 0) --angles;
            break;
        case ',':
            // A comma after an open `<` is still kept, because that `<` may be a less-than: in `a
            // < b, c` the comma has angles 1 and yet parts the arguments.
            if (depth == 0) commas.push_back({i, angles});
            break;
        default: break;
        }
    }
    return commas;
}

std::string trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

// Needs start to be at most text.size(), or substr throws; end may lie beyond the text. Both edges
// move outwards by up to three bytes, the most continuation bytes a UTF-8 character has, so
// invalid text cannot widen the window further.
std::string text_window(std::string_view text, std::size_t start, std::size_t end) {
    end = std::min(end, text.size());
    for (int i = 0; i < 3 && start > 0 && start < text.size() && continuation(text[start]); ++i) --start;
    for (int i = 0; i < 3 && end < text.size() && continuation(text[end]); ++i) ++end;
    std::string shown;
    if (start > 0) shown += "...";
    shown += value_text_detail::quoted_text(text.substr(start, end - start));
    if (end < text.size()) shown += "...";
    shown += " (" + std::to_string(text.size()) + (text.size() == 1 ? " byte)" : " bytes)");
    return shown;
}

// For `std::pair<int, int>{1, 2}, p` and a count of 2, the candidates are the comma inside the
// angles and the last one. That is one too many, so only the last is kept. For `a < b, c` the
// single candidate is just enough and stays, whatever its angles.
std::vector<std::string> split_arguments(std::string_view text, std::size_t count) {
    std::vector<Comma> commas = top_level_commas(text);
    // More commas than the arguments need: keep those outside template arguments, if that leaves enough.
    if (commas.size() + 1 > count) {
        std::vector<Comma> outside;
        for (const Comma& comma : commas)
            if (comma.angles == 0) outside.push_back(comma);
        if (outside.size() + 1 >= count) commas = std::move(outside);
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Splits at the first count - 1 commas; later ones stay inside the last part.
    for (std::size_t i = 0; i + 1 < count && i < commas.size(); ++i) {
        parts.push_back(trimmed(text.substr(start, commas[i].at - start)));
        start = commas[i].at + 1;
    }
    parts.push_back(trimmed(text.substr(start)));
    // Pads with empty parts, so callers may index up to count - 1 even when too few commas were
    // found.
    parts.resize(count);
    return parts;
}

// A non-fatal failure that try_record accepts returns to the case; a fatal one, or one it refuses,
// goes to fail(). The message is moved only there, as it must still be whole after the attempt to
// record it.
void failed(bool fatal, std::string message, std::source_location where) {
    // fail() adds the trace lines itself.
    if (fatal || !try_record(failure_of(traced(message), location_text(where)))) fail(std::move(message), where);
}

Shown shown_texts(std::string_view left, std::string_view right) {
    if (left.size() <= kLongText && right.size() <= kLongText)
        return {value_text_detail::quoted_text(left), value_text_detail::quoted_text(right), std::nullopt};
    const std::size_t common = std::min(left.size(), right.size());
    std::size_t at = 0;
    while (at < common && left[at] == right[at]) ++at;
    // When one text is a prefix of the other, the scan stops at the shorter one's end, and that
    // index counts as the first difference.
    const bool differ = at < left.size() || at < right.size();
    // Equal texts (a failed !=, <, >) show their start.
    const std::size_t start = differ && at > kWindowBytes ? at - kWindowBytes : 0;
    // Both texts are cut with the same bounds, so the two windows show the same stretch;
    // text_window clamps the end for the shorter text.
    const std::size_t end = differ ? at + kWindowBytes : 2 * kWindowBytes;
    return {text_window(left, start, end), text_window(right, start, end), differ ? std::optional(at) : std::nullopt};
}

std::string comparison_message(std::string_view arguments, std::string_view op, const Shown& shown) {
    const auto parts = split_arguments(arguments, 2);
    std::string message = "check `" + parts[0] + " " + std::string(op) + " " + parts[1] + "` failed\n   left: ";
    message += shown.left;
    message += "\n  right: ";
    message += shown.right;
    if (shown.first_difference) message += "\n  first difference at index " + std::to_string(*shown.first_difference);
    return message;
}

// The operator is fixed as `==` because compare() comes here only for Equal, when both texts
// contain a line feed.
std::string lines_message(std::string_view arguments, std::string_view left, std::string_view right) {
    const auto parts = split_arguments(arguments, 2);
    std::string message = "check `" + parts[0] + " == " + parts[1] + "` failed\n";
    message += unified_diff(left, right, parts[0], parts[1]);
    message.pop_back();  // the diff's last line feed: the report ends the message with its own
    return message;
}

// For the arguments `x, 1.0, 0.1` the first line reads "check `x == 1.0 within 0.1` failed".
std::string near_message(std::string_view arguments, const std::string& left, const std::string& right,
                         const std::string& difference, const std::string& tolerance) {
    const auto parts = split_arguments(arguments, 3);
    return "check `" + parts[0] + " == " + parts[1] + " within " + parts[2] + "` failed\n   left: " + left +
           "\n  right: " + right + "\n   diff: " + difference + " (tolerance: " + tolerance + ")";
}

std::string throws_message(std::string_view expression, std::string_view type, const std::string& thrown) {
    return "check `" + std::string(expression) + "` throws `" + std::string(type) + "` failed\n  threw: " + thrown;
}

// An empty `thrown` means the expected type was caught: the lambda in CASERUN_THROWS_ returns an
// empty string for it, and "nothing" when the expression ends without throwing.
std::optional<std::string> throws_verdict(std::string_view expression, std::string_view type, std::string thrown) {
    if (thrown.empty()) return std::nullopt;
    return throws_message(expression, type, thrown);
}

// Call only while an exception is being handled, since a bare `throw` without one ends the process
// through std::terminate.
std::string current_exception_text() {
    std::string text = platform::current_exception_type_name();
    try {
        // Rethrowing lets the handlers below sort the exception by type: one derived from
        // std::exception adds its what() text, any other leaves the type name alone.
        throw;
    } catch (const std::exception& error) {
        text += ", what(): " + value_text_detail::quoted_text(error.what());
    } catch (...) {
    }
    return text;
}

}  // namespace caserun::check_detail
