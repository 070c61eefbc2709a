// TestOptions: the runner's settings as the command line and the environment give them.
#include "caserun/run/test_options.hpp"

namespace caserun {

TimeThresholds TimeOptions::thresholds_for(CaseKind kind) const {
    switch (kind) {
        case CaseKind::unit: return unit;
        case CaseKind::integration: return integration;
        case CaseKind::doc_example: return doc_example;
        case CaseKind::unknown: break;
    }
    return {std::chrono::seconds(60), std::chrono::seconds(120)};
}

}  // namespace caserun
