// Two texts compared line by line: the unified diff a failure shows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace caserun::check_detail {

// Lines of context around each change.
inline constexpr std::size_t kContextLines = 3;
// Lines of hunks a diff shows at most; then how many more there are.
inline constexpr std::size_t kShownDiffLines = 200;

// The unified diff of two texts, each of its lines ended by a line feed:
//   --- <left_name>
//   +++ <right_name>
//   @@ -<start>[,<count>] +<start>[,<count>] @@
// then the hunk's lines: " " common, "-" the left's alone, "+" the right's alone, with
// kContextLines of context around each change (hunks that close merge). A last line without a
// line feed is followed by "\ No newline at end of file". Lines show as they are, but for control
// characters other than tab and bytes that are not UTF-8, escaped as the reports escape them
// (\r, \u{1b}, \xff). After kShownDiffLines lines of hunks, "... N more lines of the diff".
// Equal texts give the two header lines alone.
std::string unified_diff(std::string_view left, std::string_view right, std::string_view left_name,
                         std::string_view right_name);

}  // namespace caserun::check_detail
