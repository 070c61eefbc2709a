// Windows command-line quoting.
#include "caserun/platform/process/windows_command_line.hpp"

#include "caserun/platform/text/wtf8.hpp"

namespace caserun::platform {

std::string quote_command_line_argument(std::string_view argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
        return std::string(argument);
    }
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a double quote follows them: then each one is doubled
        // and the quote itself gets one more.
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        out += c;
        backslashes = 0;
    }
    // The closing quote would turn trailing backslashes into escapes.
    out.append(2 * backslashes, '\\');
    out += '"';
    return out;
}

std::string join_command_line(std::string_view program, const std::vector<std::string>& arguments) {
    std::string line = quote_command_line_argument(program);
    for (const auto& argument : arguments) {
        line += ' ';
        line += quote_command_line_argument(argument);
    }
    return line;
}

Result<std::string> windows_command_line(std::string_view program, const std::vector<std::string>& arguments) {
    std::string line = join_command_line(program, arguments);
    const std::size_t units = utf16_from_wtf8(line).size() + 1;
    if (units > kMaxCommandLineUnits)
        return IoError::with_message(ErrorKind::InvalidInput,
                                     "command line is too long (" + std::to_string(units) +
                                         " UTF-16 units with its terminating nul; Windows takes at most " +
                                         std::to_string(kMaxCommandLineUnits) + ")");
    return line;
}

}  // namespace caserun::platform
