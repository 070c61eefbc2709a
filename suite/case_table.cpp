// The four hook cases, stored in ascending byte order of name; a new case goes at its sorted place.
#include "suite/case_table.hpp"

#include "suite/cases.hpp"

namespace suite {

using caserun::CaseKind;
using caserun::declare_case;
using caserun::wrap_case;

const std::vector<caserun::CaseEntry>& case_table() {
    static const std::vector<caserun::CaseEntry> table = {
        declare_case("coexists_with_velorance_reorientation_on_clear", CaseKind::integration,
                     wrap_case(coexists_with_velorance_reorientation_on_clear)),
        declare_case("emits_auto_pick_on_clean_startup", CaseKind::integration,
                     wrap_case(emits_auto_pick_on_clean_startup)),
        declare_case("rejects_quenna_wrapper_agent_type", CaseKind::integration,
                     wrap_case(rejects_quenna_wrapper_agent_type)),
        declare_case("rejects_silently_when_handoff_child", CaseKind::integration,
                     wrap_case(rejects_silently_when_handoff_child)),
    };
    return table;
}

}  // namespace suite
