// The help text: usage line, one row per option, and the closing notes.
#include "caserun/run/help.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "caserun/run/option_table.hpp"

namespace caserun {
namespace {

// Builds the usage line, option list and closing notes as one string, taking the options from
// option_table() in table order. For each row shown, option_row lays out the names and hint on the
// left, then has reflow wrap the description, using split_words to find the words. The closing
// notes bypass that wrapping and are appended as written, so their line breaks and indentation are
// kept by hand.
constexpr std::size_t kDescColumn = 24;
// Together with kDescColumn this puts the right edge of wrapped descriptions at column 78.
constexpr std::size_t kDescWidth = 54;

constexpr std::string_view kEpilogue[] = {
    "The FILTER string is tested against the name of all tests, and only those\n"
    "tests whose names contain the filter are run. Multiple filter strings may\n"
    "be passed, which will run all tests matching any of the filters.",

    "By default, all tests are run in parallel. This can be altered with the\n"
    "--test-threads flag when running tests (set it to 1).",

    "By default, the tests are run in alphabetical order. Use --shuffle to run\n"
    "the tests in random order. Pass the generated \"shuffle seed\" to\n"
    "--shuffle-seed to run the tests in the same order again. Note that\n"
    "--shuffle and --shuffle-seed do not affect whether the tests are run in\n"
    "parallel.",

    "All tests have their standard output and standard error captured by default.\n"
    "This can be overridden with the --no-capture flag or with CASERUN_NOCAPTURE set to anything but \"0\".\n"
    "Logging is not captured by default.",

    "Test Attributes:\n"
    "\n"
    "    CaseFunction     - A plain test: a function that takes no arguments. It\n"
    "                       passes when it returns and fails when it calls fail().\n"
    "    BenchFunction    - A benchmark: a function that takes one Bencher&, whose\n"
    "                       iter() times the code it is given. Without --bench it\n"
    "                       runs once, as a plain test.\n"
    "    expected_failure - The test passes only when it fails. With `any` every\n"
    "                       failure counts; with `containing` and a text, the\n"
    "                       failure message must contain that text.\n"
    "    ignore           - The test is not run, unless --ignored or\n"
    "                       --include-ignored is given.",
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The words are views into `line`, so the text behind it must outlive the result.
std::vector<std::string_view> split_words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_blank(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !is_blank(line[i])) ++i;
        // Trailing blanks leave `start` at the end of the line; this test keeps them from adding
        // an empty word.
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// Fills rows of at most kDescWidth characters; each line of the text starts a new row.
std::vector<std::string> reflow(std::string_view text) {
    std::vector<std::string> rows;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // The last line needs its own case: npos + 1 wraps to 0, which would hand back the same
        // text and loop forever.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);

        std::string row;
        for (const std::string_view word : split_words(line)) {
            // The 1 is the joining space: a row of 50 takes a word of 3 (54 in all), while a word
            // of 4 starts a new row.
            if (!row.empty() && row.size() + 1 + word.size() > kDescWidth) {
                rows.push_back(std::move(row));
                // A moved-from string has unspecified contents, so it is emptied before reuse.
                row.clear();
            }
            if (!row.empty()) row += ' ';
            row += word;
        }
        if (!row.empty()) rows.push_back(std::move(row));
    }
    return rows;
}

std::string option_row(const Option& option) {
    std::string row = "    ";
    if (option.short_name != '\0') {
        row += '-';
        row += option.short_name;
        row += option.long_name.empty() ? " " : ", ";
    } else {
        // As wide as "-h, ", so long names line up with or without a short one.
        row += "    ";
    }
    if (!option.long_name.empty()) {
        row += "--";
        row += option.long_name;
        row += ' ';
    }
    row += option.hint;

    // "    -Z unstable-options" is 23 characters and gets one space of padding; "
    // --include-ignored " is 26, so its description starts on the next line. A left part of
    // exactly 24 also breaks, which keeps a blank before the description.
    if (row.size() < kDescColumn) {
        row.append(kDescColumn - row.size(), ' ');
    } else {
        row += '\n';
        row.append(kDescColumn, ' ');
    }

    const std::string separator = "\n" + std::string(kDescColumn, ' ');
    bool first = true;
    for (const std::string& line : reflow(option.help)) {
        if (!first) row += separator;
        row += line;
        first = false;
    }
    return row;
}

}  // namespace

std::string help_text(std::string_view program) {
    std::string text = "Usage: ";
    text += program;
    text += " [OPTIONS] [FILTERS...]\n\nOptions:\n";
    bool first = true;
    for (const Option& option : option_table()) {
        // Skips rows that are settings alone, which have no name to print, and options marked as
        // unlisted.
        if (!option.on_command_line() || !option.listed) continue;
        if (!first) text += '\n';
        text += option_row(option);
        first = false;
    }
    // option_row ends without a newline, so the first of these closes the last row and the other
    // two leave blank lines.
    text += "\n\n\n";
    first = true;
    for (const std::string_view paragraph : kEpilogue) {
        if (!first) text += "\n\n";
        text += paragraph;
        first = false;
    }
    text += '\n';
    return text;
}

}  // namespace caserun
