// The debug rendering of how a child ended.
#include "caserun/platform/process/exit_status.hpp"

namespace caserun::platform {

std::string debug_string(const ExitStatus& status) {
    if (status.signal) return "ExitStatus(ExitStatus(signal: " + std::to_string(*status.signal) + "))";
    return "ExitStatus(ExitStatus(" + std::to_string(status.code) + "))";
}

}  // namespace caserun::platform
