// Argument and environment vectors for posix_spawn.
#include "bench/support/exec_args.hpp"

#include <algorithm>
#include <string_view>

extern char** environ;

namespace bench {

std::vector<std::string> environment_with(const EnvChanges& changes) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        const std::string_view name = text.substr(0, text.find('='));
        // Whole names are compared, so a change to HOME leaves HOMEDIR alone. An inherited entry
        // is dropped whether its change sets or removes it; only changes with a value are added
        // back below.
        const bool changed = std::any_of(changes.begin(), changes.end(), [&](const auto& c) { return c.first == name; });
        if (!changed) entries.emplace_back(text);
    }
    for (const auto& [name, value] : changes) {
        if (value) entries.push_back(name + "=" + *value);
    }
    return entries;
}

// The pointers lead into the strings' own storage, so growing the vector or altering a text
// afterwards can leave them dangling.
std::vector<char*> c_pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& text : texts) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace bench
