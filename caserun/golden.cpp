// Comparing a text with its golden file, or rewriting the file.
#include "caserun/golden.hpp"

#include "caserun/check_message.hpp"
#include "caserun/line_diff.hpp"
#include "caserun/platform/error/io_error.hpp"
#include "caserun/platform/files/files.hpp"
#include "caserun/platform/system/environment.hpp"

namespace caserun::check_detail {
namespace {

// Any non-empty value turns rewriting on, "0" included; a variable set to nothing counts as unset.
// It is looked up again at each golden check.
bool updating() {
    const auto value = platform::get_env(kUpdateGoldenVar);
    return value && !value->empty();
}

std::string run_with_update_to(std::string_view what) {
    return "run with `" + std::string(kUpdateGoldenVar) + "=1` environment variable to " + std::string(what);
}

// Writes the file when it differs or is missing; the error's line for the message otherwise.
std::optional<std::string> rewrite(const std::string& path, const std::string& text,
                                   const platform::Result<std::string>& now) {
    // A failed read, whatever its cause, does not end the update here: it goes on to the write,
    // whose own error is reported if that fails too.
    if (now && now.value() == text) return std::nullopt;
    if (const std::string folder = platform::parent_path(path); !folder.empty()) {
        if (auto made = platform::create_dir_all(folder); !made)
            return "the golden file's folder cannot be made: " + platform::debug_string(made.error());
    }
    if (auto written = platform::write_file(path, text); !written)
        return "the golden file cannot be written: " + platform::debug_string(written.error());
    return std::nullopt;
}

}  // namespace

std::optional<std::string> golden_verdict(std::string_view arguments, std::size_t count,
                                          std::optional<std::string_view> text, const std::string& path,
                                          const Scrub& scrub) {
    const std::string expression = split_arguments(arguments, count)[0];
    // Built before the outcome is known, since every failing return below extends it; a pass drops
    // it.
    std::string message = "check `" + expression + "` equals the golden file " +
                          value_text_detail::quoted_text(path) + " failed\n";
    // Tested ahead of the update branch, so a null text fails even while updating and leaves the
    // golden file as it was.
    if (!text) return message + "   text: nullptr";
    // An empty Scrub tests false, so the two-argument check takes the text as it is. Scrubbing
    // comes before both the rewrite and the comparison, so the file holds scrubbed text.
    const std::string actual = scrub ? scrub(std::string(*text)) : std::string(*text);
    const platform::Result<std::string> expected = platform::read_file(path);
    if (updating()) {
        const auto error = rewrite(path, actual, expected);
        if (!error) return std::nullopt;
        return message + *error;
    }
    if (!expected) {
        // Only a missing file gets the hint to write it; other read errors are shown as they are.
        if (expected.error().kind == platform::ErrorKind::NotFound)
            return message + "the golden file does not exist: " + run_with_update_to("write it");
        return message + "the golden file cannot be read: " + platform::debug_string(expected.error());
    }
    // The match is exact: "ok" against "ok\n" fails.
    if (expected.value() == actual) return std::nullopt;
    message += unified_diff(expected.value(), actual, path, expression);
    return message + "note: " + run_with_update_to("rewrite the golden file");
}

}  // namespace caserun::check_detail
