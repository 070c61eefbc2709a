// The runner's options and settings, each defined once: its names, value hint, help text, and
// the rules that read it into TestOptions.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "caserun/run/runner_error.hpp"
#include "caserun/run/setting_reader.hpp"
#include "caserun/run/test_options.hpp"

namespace caserun {

struct CommandLine;

enum class OptionArg { none, single, repeated };

// What a rule of the parse reads: the command line as written, the settings, and whether the
// preview-only options are enabled (-Z unstable-options).
struct Given {
    const CommandLine& line;
    const SettingReader& settings;
    bool unstable;
};

// A rule fills its fields of the options, or fails with the first error it meets.
using ParseRule = std::optional<RunnerError> (*)(const Given& given, TestOptions& options);
// A rule applied when a run starts (never for a listing), once the parse is done.
using RunRule = std::optional<RunnerError> (*)(const SettingReader& settings, TestOptions& options);

// One row of the table: an option of the command line, an environment setting, or both.
//
// The parse applies the rules in this order, each step row by row in table order, and the first
// error ends it:
//   1. every row's `from_settings`: the settings are judged before any value of the command line;
//   2. for each `preview` row given without -Z unstable-options, its refusal;
//   3. `from_flags` of the preview rows, then of the others.
// `at_run_start` rules are applied, in table order, when a run starts (run_settings).
struct Option {
    char short_name = '\0';      // '\0' when the option has none
    std::string_view long_name;  // empty when the option has none
    std::string_view hint;       // the value's hint; empty for flags
    OptionArg arg = OptionArg::none;
    std::string_view help;
    bool listed = true;  // false for options the help leaves out
    // Accepted only with -Z unstable-options; refused otherwise, by its kind of name ("flag" or
    // "option", as the refusal says).
    bool preview = false;
    ParseRule from_settings = nullptr;
    ParseRule from_flags = nullptr;
    RunRule at_run_start = nullptr;

    // False for a setting alone, which the grammar and the help know nothing of.
    bool on_command_line() const { return short_name != '\0' || !long_name.empty(); }
    // The name used in messages about the option as a whole: the long name, else the short one.
    std::string display_name() const { return long_name.empty() ? std::string(1, short_name) : std::string(long_name); }
};

// Every row, in help order; the rows the help leaves out come last.
std::span<const Option> option_table();

// -Z, judged before any rule: absent gives false; given, it needs the preview marker setting,
// and only "unstable-options" enables the preview-only options.
std::variant<bool, RunnerError> preview_enabled(const CommandLine& line, const SettingReader& settings);

// The phrase that names where the preview-only options are accepted, in their refusals.
inline constexpr std::string_view kPreviewChannel = "the preview channel";

}  // namespace caserun
