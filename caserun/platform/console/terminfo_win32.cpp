// Windows has no terminal-capability database: no terminal is ever described.
#include "caserun/platform/console/terminfo.hpp"

namespace caserun::platform {

std::optional<TermDescription> load_term_description(std::string_view) { return std::nullopt; }

}  // namespace caserun::platform
