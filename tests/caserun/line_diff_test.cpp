// Unified diffs of two texts (golden file), checked also by applying them back.
#include "caserun/line_diff.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "caserun/check.hpp"
#include "tests/support/check_failure.hpp"
#include "tests/support/golden_file.hpp"

namespace {

using caserun::check_detail::unified_diff;

// Both ends are included and every line has its line feed; a range whose end is below its start
// gives an empty text.
std::string numbered(int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i) text += std::to_string(i) + "\n";
    return text;
}

// Replaces whole lines "N\n" of a numbered text.
std::string with_lines(std::string text, const std::vector<std::pair<int, std::string>>& changes) {
    for (const auto& [line, replacement] : changes) {
        // The line feed in front keeps "3" from matching inside "13". The text gets one in front
        // too, so that its first line can match.
        const std::string old = "\n" + std::to_string(line) + "\n";
        const std::size_t at = ("\n" + text).find(old);
        text.replace(at, old.size() - 1, replacement);
    }
    return text;
}

TEST(LineDiff, ShowsHunksAsUnifiedDiffsDo) {
    struct Row {
        std::string name, left, right;
    };
    const std::string ten = numbered(1, 10);
    const std::vector<Row> rows = {
        {"one line changed", ten, with_lines(ten, {{5, "five\n"}})},
        {"changes six lines apart share a hunk", numbered(1, 20), with_lines(numbered(1, 20), {{3, "x\n"}, {10, "y\n"}})},
        {"changes seven lines apart do not", numbered(1, 20), with_lines(numbered(1, 20), {{3, "x\n"}, {11, "y\n"}})},
        {"lines added at the start", ten, "new\n" + ten},
        {"lines removed at the end", ten, numbered(1, 8)},
        {"into an empty text", "", "a\nb\n"},
        {"everything removed", "a\n", ""},
        {"a last line without a line feed", "a\nb\n", "a\nb"},
        {"both without one", "a\nb", "a\nc"},
        {"line ends of another platform", "a\r\nb\r\n", "a\nb\n"},
        {"bytes escaped", std::string("tab\there\n\x1b[0m\n\xff\n", 15), "tab\there\n"},
    };
    std::string text;
    for (const Row& row : rows) text += "==== " + row.name + "\n" + unified_diff(row.left, row.right, "left", "right");
    golden::expect_file(std::filesystem::path(GOLDEN_DIR) / "checks" / "line_diffs.txt", text);
}

TEST(LineDiff, ALongDiffIsCut) {
    std::string changed;
    for (int i = 1; i <= 150; ++i) changed += "changed " + std::to_string(i) + "\n";
    const std::string diff = unified_diff(numbered(1, 150), changed, "left", "right");
    // The headers, 200 lines of the one hunk (its header, 150 lines removed, 49 added), the rest counted.
    EXPECT_EQ(std::count(diff.begin(), diff.end(), '\n'), 2 + 200 + 1);
    // The whole hunk has 1 + 150 + 150 = 301 lines, and 301 - 200 = 101 are left out. The two file
    // headers do not count towards the 200.
    EXPECT_TRUE(diff.ends_with("\n+changed 49\n... 101 more lines of the diff\n")) << diff;
}

// The right text again, from the left one and the diff (whose lines here need no unescaping).
std::string applied(const std::string& left, const std::string& diff) {
    std::vector<std::string> left_lines;
    for (std::size_t at = 0; at < left.size();) {
        // A last line without a line feed makes find return npos, which min brings down to the
        // last index. In "a\nb" the second line starts at 2, gets end 3 and is kept as "b". The
        // lines keep their line feeds, so the missing one stays visible.
        const std::size_t end = std::min(left.find('\n', at), left.size() - 1) + 1;
        left_lines.push_back(left.substr(at, end - at));
        at = end;
    }
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < diff.size();) {
        // Requires every line of the diff to end in a line feed; with npos, end + 1 would wrap to
        // 0 and the loop would start over.
        const std::size_t end = diff.find('\n', at);
        lines.push_back(diff.substr(at, end - at));
        at = end + 1;
    }
    std::string right;
    std::size_t next_left = 0;  // index of the next left line not yet taken
    // Skips the two file headers, which would otherwise be taken for a removed and an added line.
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.starts_with("@@ -")) {
            // "@@ -start[,count] ..." : copy the left lines before the hunk.
            std::size_t start = std::stoul(line.substr(4));
            const std::size_t comma = line.find(',');
            const std::size_t space = line.find(' ', 4);
            // The first comma may belong to the right-hand range, as in "@@ -3 +3,2 @@", so it
            // counts only when it comes before the space that ends the left range.
            const bool empty = comma < space && std::stoul(line.substr(comma + 1)) == 0;
            // With a count of 0 the start names the line after which the hunk goes, so "-3,0" has
            // three lines before it. Otherwise it names the hunk's first line, and "-3,5" has two.
            const std::size_t before = empty ? start : start - 1;
            // Hunks must come in order and not overlap, or left lines already taken would be
            // needed again.
            EXPECT_GE(before, next_left) << line;
            while (next_left < before) right += left_lines[next_left++];
        } else if (line == "\\ No newline at end of file") {
            // The marker speaks of the line before it. After a removed line it says nothing about
            // the right text; after a context or added line it takes back the line feed that was
            // put there.
            if (lines[i - 1][0] != '-') right.pop_back();
        } else if (line[0] == ' ') {
            EXPECT_EQ(left_lines.at(next_left), line.substr(1) + (left_lines.at(next_left).back() == '\n' ? "\n" : ""));
            right += left_lines[next_left++];
            // Supplied even where the left text has none, so that the marker can remove it in the
            // same way for context and added lines.
            if (right.back() != '\n') right += '\n';
        } else if (line[0] == '-') {
            ++next_left;
        } else {
            right += line.substr(1) + "\n";
        }
    }
    while (next_left < left_lines.size()) right += left_lines[next_left++];
    return right;
}

// Random texts of few distinct lines: many changes, close and far, common lines repeated.
TEST(LineDiff, GivesBackTheRightTextWhenApplied) {
    // A fixed seed repeats the same texts on every run with a given standard library, so a failing
    // round can be reproduced.
    std::mt19937 random(2024);
    const auto text = [&] {
        std::string t;
        const int lines = std::uniform_int_distribution<>(0, 40)(random);
        for (int i = 0; i < lines; ++i) t += std::string(1, "abcd"[std::uniform_int_distribution<>(0, 3)(random)]) + "\n";
        // About a quarter of the texts that are not empty lose their last line feed, so the marker
        // line is exercised on either side.
        if (!t.empty() && random() % 4 == 0) t.pop_back();
        return t;
    };
    for (int round = 0; round < 500; ++round) {
        const std::string left = text();
        const std::string right = text();
        const std::string diff = unified_diff(left, right, "l", "r");
        ASSERT_EQ(applied(left, diff), right) << "left:\n" << left << "\nright:\n" << right << "\ndiff:\n" << diff;
        if (left == right) {
            // Equal texts give the two headers and no hunk, not an empty string.
            EXPECT_EQ(diff, "--- l\n+++ r\n");
        }
    }
}

TEST(LineDiff, ComparisonsOfTextsOfSeveralLinesShowIt) {
    const std::string listing = "a.txt\nb.txt\nc.txt\n";
    // The non-fatal row differs from the listing only in its last line feed, and compares a
    // string_view with a literal, so the multi-line form is not tied to std::string.
    check_failure::expect_golden("lines.txt", {
        {"two texts of several lines", [&] { CASERUN_CHECK_EQ(listing, "a.txt\nc.txt\nd.txt\n"); }},
        {"one of them a single line keeps the one-line form", [&] { CASERUN_CHECK_EQ(listing, "a.txt"); }},
        {"non-fatal", [&] { CASERUN_EXPECT_EQ(std::string_view(listing), "a.txt\nb.txt\nc.txt"); }},
    });
}

}  // namespace
