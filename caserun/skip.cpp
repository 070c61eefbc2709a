// Skipping a case at run time.
#include "caserun/skip.hpp"

#include <utility>

namespace caserun {

void skip(std::string reason) { throw CaseSkipped{std::move(reason)}; }

}  // namespace caserun
