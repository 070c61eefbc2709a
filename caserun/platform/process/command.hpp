// A command to run: the program, its arguments, changes to the environment it inherits, the
// bytes of its standard input, and the folder it runs in.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "caserun/platform/system/env_name.hpp"

namespace caserun::platform {

// One shape from the moment a program is located to the moment it starts: a caller builds it
// with the methods below (or fills the fields), spawn starts it, run_command runs it through.
struct Command {
    using EnvChanges = std::map<std::string, std::optional<std::string>, EnvNameLess>;

    Command() = default;
    Command(std::string program_, std::vector<std::string> args_ = {}, EnvChanges env_changes_ = {})
        : program(std::move(program_)), args(std::move(args_)), env_changes(std::move(env_changes_)) {}

    // A path, or a bare name searched for in PATH (see spawn).
    std::string program;
    std::vector<std::string> args;
    // Applied on top of the live process environment read at the start: a value sets the
    // variable (replacing an inherited one of the same name under the platform's comparison),
    // nothing removes it. One entry per name, ordered and compared as the platform compares
    // names; a later change of a name replaces the earlier one.
    EnvChanges env_changes;
    // Written whole to the standard input by run_command; nothing gives end of input at once.
    std::optional<std::string> stdin_bytes;
    // The folder the child starts in; empty: the caller's current folder.
    std::string working_dir;

    Command& arg(std::string value);
    Command& set_env(std::string_view name, std::string_view value);
    Command& remove_env(std::string_view name);
    Command& set_stdin(std::string_view payload);  // copied
    Command& set_stdin(std::string&& payload);     // taken over
};

}  // namespace caserun::platform
