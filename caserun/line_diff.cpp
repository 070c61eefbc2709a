// The unified diff of two texts: the edit script from dtl, grouped into hunks here.
#include "caserun/line_diff.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

#include <dtl/dtl.hpp>

#include "caserun/platform/text/text.hpp"

namespace caserun::check_detail {
namespace {

// Each line with its line feed, so that a last line without one differs from the same line with it.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    return lines;
}

enum class Side { both, left, right };

struct Line {
    Side side;
    std::string_view text;
};

// The shortest edit script (the Wu-Manber-Myers O(NP) algorithm of dtl), the left's lines of
// each change before the right's.
std::vector<Line> edit_script(const std::vector<std::string_view>& left, const std::vector<std::string_view>& right) {
    dtl::Diff<std::string_view> diff(left, right, true);
    diff.compose();
    std::vector<Line> script;
    std::vector<Line> added;
    for (const auto& [text, info] : diff.getSes().getSequence()) {
        if (info.type == dtl::SES_COMMON) {
            script.insert(script.end(), added.begin(), added.end());
            added.clear();
            script.push_back({Side::both, text});
        } else if (info.type == dtl::SES_DELETE) {
            script.push_back({Side::left, text});
        } else {
            added.push_back({Side::right, text});
        }
    }
    script.insert(script.end(), added.begin(), added.end());
    return script;
}

// A line's text as a diff shows it (see unified_diff).
std::string shown_line(std::string_view line) {
    std::string out;
    std::size_t i = 0;
    while (i < line.size()) {
        const platform::Utf8Step step = platform::utf8_step(line.substr(i));
        const auto c = static_cast<unsigned char>(line[i]);
        char escaped[12];
        if (!step.valid) {
            for (std::size_t k = 0; k < step.length; ++k) {
                std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(line[i + k]));
                out += escaped;
            }
        } else if (step.length > 1 || c == '\t' || (c >= 0x20 && c != 0x7F)) {
            out.append(line.substr(i, step.length));
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\0') {
            out += "\\0";
        } else {
            std::snprintf(escaped, sizeof escaped, "\\u{%x}", c);
            out += escaped;
        }
        i += step.length;
    }
    return out;
}

// "start,count", "start" when the count is 1; an empty range starts at the line before it.
std::string range_text(std::size_t before, std::size_t count) {
    const std::string start = std::to_string(before + (count == 0 ? 0 : 1));
    return count == 1 ? start : start + "," + std::to_string(count);
}

}  // namespace

std::string unified_diff(std::string_view left, std::string_view right, std::string_view left_name,
                         std::string_view right_name) {
    const std::vector<Line> script = edit_script(lines_of(left), lines_of(right));
    const std::size_t n = script.size();
    // How many lines of each side come before each step of the script.
    std::vector<std::size_t> left_before(n + 1, 0);
    std::vector<std::size_t> right_before(n + 1, 0);
    for (std::size_t k = 0; k < n; ++k) {
        left_before[k + 1] = left_before[k] + (script[k].side != Side::right ? 1 : 0);
        right_before[k + 1] = right_before[k] + (script[k].side != Side::left ? 1 : 0);
    }

    std::string diff = "--- " + std::string(left_name) + "\n+++ " + std::string(right_name) + "\n";
    std::size_t lines = 0;
    const auto add = [&](std::string line) {
        if (++lines <= kShownDiffLines) diff += line + "\n";
    };
    std::size_t next = 0;
    while (true) {
        std::size_t first = next;
        while (first < n && script[first].side == Side::both) ++first;
        if (first == n) break;
        // The hunk goes on while the common lines between two changes are at most twice the context.
        std::size_t last = first;
        for (std::size_t k = first; k < n;) {
            if (script[k].side != Side::both) {
                last = ++k;
                continue;
            }
            std::size_t common_end = k;
            while (common_end < n && script[common_end].side == Side::both) ++common_end;
            if (common_end == n || common_end - k > 2 * kContextLines) break;
            k = common_end;
        }
        const std::size_t start = first - std::min(first, kContextLines);
        const std::size_t end = std::min(n, last + kContextLines);
        add("@@ -" + range_text(left_before[start], left_before[end] - left_before[start]) + " +" +
            range_text(right_before[start], right_before[end] - right_before[start]) + " @@");
        for (std::size_t k = start; k < end; ++k) {
            const Line& line = script[k];
            const char mark = line.side == Side::both ? ' ' : line.side == Side::left ? '-' : '+';
            const bool ended = !line.text.empty() && line.text.back() == '\n';
            add(mark + shown_line(ended ? line.text.substr(0, line.text.size() - 1) : line.text));
            if (!ended) add("\\ No newline at end of file");
        }
        next = end;
    }
    if (lines > kShownDiffLines) diff += "... " + std::to_string(lines - kShownDiffLines) + " more lines of the diff\n";
    return diff;
}

}  // namespace caserun::check_detail
