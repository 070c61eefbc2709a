// The argument and environment vectors a program is started with.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// Variables to set (a value) or remove (nothing) on top of this process's environment.
using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// This process's environment with the changes applied, as NAME=value entries.
std::vector<std::string> environment_with(const EnvChanges& changes);

// Pointers to the texts, ending with a null pointer, for posix_spawn; valid while the texts are.
std::vector<char*> c_pointers(std::vector<std::string>& texts);

}  // namespace bench
