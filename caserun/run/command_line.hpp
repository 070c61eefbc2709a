// The runner's command line as written: what each option was given and the free arguments.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "caserun/run/option_table.hpp"

namespace caserun {

// Why the command line or a setting could not be taken, in the words the user reads after
// "error: ".
struct ParseError {
    std::string message;  // without the "error: " prefix
};

// Every value given per option of kOptionTable, in command-line order (an empty text for each
// occurrence of a flag), and the free arguments in their order.
struct CommandLine {
    std::array<std::vector<std::string>, kOptionTable.size()> given;
    std::vector<std::string> free;

    const std::vector<std::string>& values(OptionName option) const { return given[option.index]; }
    bool has(OptionName option) const { return !values(option).empty(); }
    // The value of a single-value option, when it was given.
    std::optional<std::string> value(OptionName option) const {
        if (!has(option)) return std::nullopt;
        return values(option).front();
    }
};

// Reads args[1..] by the grammar: free arguments, "--" ending the options, long options with an
// attached "=value", clusters of short options whose value-taking member ends the cluster, a
// missing value, an unknown name, an attached value for a flag and an option given more than once
// (--skip only may repeat). Fails with the first problem's message; values are not judged here.
std::variant<CommandLine, ParseError> read_command_line(const std::vector<std::string>& args);

}  // namespace caserun
