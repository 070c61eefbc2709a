// The runner's command line as written: what each option was given and the free arguments.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "caserun/run/option_table.hpp"
#include "caserun/run/runner_error.hpp"

namespace caserun {

// Every value given per row of option_table(), in command-line order (an empty text for each
// occurrence of a flag), and the free arguments in their order.
struct CommandLine {
    std::vector<std::vector<std::string>> given = std::vector<std::vector<std::string>>(option_table().size());
    std::vector<std::string> free;

    // An option of the table, by its long name or, when it has none, by its letter. A name the
    // table lacks is a mistake of the code: it throws std::logic_error.
    const std::vector<std::string>& values(std::string_view option) const;
    bool has(std::string_view option) const { return !values(option).empty(); }
    // The value of a single-value option, when it was given.
    std::optional<std::string> value(std::string_view option) const {
        if (!has(option)) return std::nullopt;
        return values(option).front();
    }
};

// Reads args[1..] by the grammar: free arguments, "--" ending the options, long options with an
// attached "=value", clusters of short options whose value-taking member ends the cluster, a
// missing value, an unknown name, an attached value for a flag and an option given more than once
// (--skip only may repeat). Fails with the first problem's message; values are not judged here.
std::variant<CommandLine, RunnerError> read_command_line(const std::vector<std::string>& args);

}  // namespace caserun
