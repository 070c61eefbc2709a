// Windows has no terminal-capability database: no terminal is ever described.
#include "platform/console/terminfo.hpp"

namespace platform {

std::optional<TermDescription> load_term_description(std::string_view) { return std::nullopt; }

}  // namespace platform
