// Finding the tool's executable: the build's path variable, or next to the running executable.
#include <cctype>

#include "suite/locate_tool.hpp"
#include "caserun/platform/system/environment.hpp"
#include "caserun/platform/text/debug_text.hpp"
#include "caserun/platform/files/files.hpp"
#include "caserun/platform/system/environment.hpp"
#include "caserun/platform/text/text.hpp"

namespace suite {

namespace {

constexpr std::string_view kTriple = CASERUN_TRIPLE;

// The executable beside the running one (one level up when that lies in `deps`), when it exists.
std::optional<std::string> sibling_candidate(std::string_view tool_name) {
    auto exe = caserun::platform::current_exe();
    if (!exe) return std::nullopt;
    std::string dir = caserun::platform::parent_path(exe.value());
    if (caserun::platform::file_name(dir) == "deps") dir = caserun::platform::parent_path(dir);
    std::string candidate = caserun::platform::join_path(dir, std::string(tool_name) + std::string(caserun::platform::executable_suffix()));
    if (!caserun::platform::metadata(candidate)) return std::nullopt;
    return candidate;
}

ToolUnset unset(const std::string& variable) {
    ToolUnset result{variable, {}};
    for (const auto& [name, value] : caserun::platform::list_env()) {
        if (caserun::platform::is_valid_utf8(name) && name.starts_with(kToolPathPrefix)) {
            result.available.push_back(name.substr(kToolPathPrefix.size()));
        }
    }
    return result;
}

}  // namespace

std::string unset_message(const ToolUnset& unset) {
    std::string message = "`" + unset.variable + "` is unset\n";
    if (unset.available.empty()) {
        return message + "help: if this is running within a unit test, move it to an integration test to gain access to `" +
               unset.variable + "`";
    }
    message += "help: available binary names are ";
    for (std::size_t i = 0; i < unset.available.size(); ++i) message += (i ? ", \"" : "\"") + unset.available[i] + "\"";
    return message;
}

std::string debug_string(const LocateError& error) {
    std::string cause = "None";
    if (error.cause) cause = "Some(NotFoundError { path: " + caserun::platform::debug_quote(error.cause->path) + " })";
    return "LocateError { cause: " + cause + " }";
}

std::string runner_variable_name() {
    std::string name = "CASERUN_TARGET_";
    for (char c : kTriple) name += c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name + "_RUNNER";
}

std::vector<std::string> split_runner_words(std::string_view value) {
    std::vector<std::string> words;
    while (true) {
        const auto blank = value.find(' ');
        words.emplace_back(value.substr(0, blank));
        if (blank == std::string_view::npos) return words;
        value.remove_prefix(blank + 1);
    }
}

std::variant<LocatedTool, ToolUnset, LocateError> locate_tool(std::string_view tool_name) {
    const std::string variable = std::string(kToolPathPrefix) + std::string(tool_name);
    std::optional<std::string> candidate = caserun::platform::get_env(variable);
    if (!candidate) candidate = sibling_candidate(tool_name);
    if (!candidate) return unset(variable);

    auto info = caserun::platform::metadata(*candidate);
    if (!info || info.value().is_dir) return LocateError{NotFoundError{*candidate}};
    // The file just checked is the one that runs: a relative path would be searched for on PATH
    // by the start (or by a runner), and could find another program of the same name.
    // A path from the root of a drive (Windows) already names one file wherever the suite stands.
    if (!caserun::platform::is_absolute_path(*candidate) && !caserun::platform::is_path_separator(candidate->front())) {
        if (auto absolute = caserun::platform::absolute_path(*candidate)) candidate = std::move(absolute).value();
    }

    LocatedTool tool;
    if (auto runner = caserun::platform::get_env_text(runner_variable_name())) {
        std::vector<std::string> words = split_runner_words(*runner);
        tool.program = std::move(words.front());
        tool.args.assign(std::make_move_iterator(words.begin() + 1), std::make_move_iterator(words.end()));
        tool.args.push_back(std::move(*candidate));
    } else {
        tool.program = std::move(*candidate);
    }
    return tool;
}

}  // namespace suite
