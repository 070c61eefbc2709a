// The runner's command line as written: what each option was given and the free arguments.
#include "caserun/run/command_line.hpp"

#include <cstddef>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace caserun {
namespace {

// The index it answers serves both option_table() and CommandLine::given, which share their row
// order. A row without a letter holds '\0' and is never matched.
std::optional<std::size_t> find_short(char name) {
    const auto table = option_table();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].short_name != '\0' && table[i].short_name == name) return i;
    return std::nullopt;
}

// Rows without a long name are left out, so the empty name in "--=x" is reported as unrecognized
// instead of matching one of them.
std::optional<std::size_t> find_long(std::string_view name) {
    const auto table = option_table();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (!table[i].long_name.empty() && table[i].long_name == name) return i;
    return std::nullopt;
}

std::string quoted_name(std::string_view name) { return "'" + std::string(name) + "'"; }

}  // namespace

const std::vector<std::string>& CommandLine::values(std::string_view option) const {
    const auto table = option_table();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Option& row = table[i];
        if (!row.on_command_line()) continue;
        // The letter counts only for a row without a long name; asking by letter for a row that
        // has both ends in the throw below.
        if (row.long_name.empty() ? option.size() == 1 && option[0] == row.short_name : option == row.long_name)
            return given[i];
    }
    throw std::logic_error("no option is named " + std::string(option));
}

std::variant<CommandLine, RunnerError> read_command_line(const std::vector<std::string>& args) {
    CommandLine line;
    bool options_ended = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty argument and a lone "-" are too short to be options and count as free, as does
        // everything after "--".
        if (options_ended || arg.size() < 2 || arg[0] != '-') {
            line.free.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }

        // Moves `i` on, so the outer loop does not read the value again. The value is not
        // examined: "--" right after an option that needs one becomes its value and does not end
        // the options.
        const auto take_next = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };

        if (arg[1] == '-') {
            const std::string_view body = std::string_view(arg).substr(2);
            const std::size_t eq = body.find('=');
            const std::string_view name = body.substr(0, eq);
            // A single character after two dashes is looked up as a letter, so "--x" and "-x" name
            // the same option.
            const auto index = name.size() == 1 ? find_short(name[0]) : find_long(name);
            if (!index) return error_line("Unrecognized option: " + quoted_name(name));
            const Option& option = option_table()[*index];
            if (option.arg == OptionArg::none) {
                if (eq != std::string_view::npos)
                    return error_line("Option " + quoted_name(name) + " does not take an argument");
                line.given[*index].emplace_back();
            } else if (eq != std::string_view::npos) {
                // The split is at the first "=", so "=a=b" gives "a=b", and a bare "=" gives an
                // empty value, which does not count as missing.
                line.given[*index].emplace_back(body.substr(eq + 1));
            } else {
                auto value = take_next();
                if (!value) return error_line("Argument to option " + quoted_name(name) + " missing");
                line.given[*index].push_back(std::move(*value));
            }
            continue;
        }

        for (std::size_t j = 1; j < arg.size(); ++j) {
            const std::string_view name = std::string_view(arg).substr(j, 1);
            const auto index = find_short(arg[j]);
            if (!index) return error_line("Unrecognized option: " + quoted_name(name));
            if (option_table()[*index].arg == OptionArg::none) {
                line.given[*index].emplace_back();
                continue;
            }
            if (j + 1 < arg.size()) {
                // The rest of the word is the value: with a flag `a` and a value-taking `b`,
                // "-abc" gives `b` the value "c". An "=" is not removed here, so "-b=c" gives
                // "=c".
                line.given[*index].push_back(arg.substr(j + 1));
            } else {
                auto value = take_next();
                if (!value) return error_line("Argument to option " + quoted_name(name) + " missing");
                line.given[*index].push_back(std::move(*value));
            }
            break;
        }
    }

    // Repeats are judged once all arguments are read, so an unknown name or a missing value is
    // reported ahead of them. Among several repeated options, the first in table order is named.
    const auto table = option_table();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Option& option = table[i];
        if (option.arg != OptionArg::repeated && line.given[i].size() > 1)
            return error_line("Option " + quoted_name(option.display_name()) + " given more than once");
    }
    return line;
}

}  // namespace caserun
