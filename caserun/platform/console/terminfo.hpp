// Reading a terminal description from the system's terminal-capability database.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace caserun::platform {

// The capabilities of one description the reports need: string capabilities as stored
// (unexpanded), numeric ones as numbers. Absent capabilities are absent from the maps.
struct TermDescription {
    std::map<std::string, std::string> strings;   // "setaf", "setab", "sgr0", "sgr", "op"
    std::map<std::string, int> numbers;           // "colors"
};

// The description of the named terminal, or nothing when the database has none (always nothing
// where the platform has no database).
std::optional<TermDescription> load_term_description(std::string_view term_name);

}  // namespace caserun::platform
