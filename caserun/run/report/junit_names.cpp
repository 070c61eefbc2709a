// The class name, name and group a JUnit document gives a case.
#include "caserun/run/report/junit_names.hpp"

#include <string_view>

namespace caserun {
namespace {

// Derives a testcase's class name and name by splitting the case's name according to its kind, and
// its group by joining its tags. Both results come from the descriptor alone, and blanks are
// trimmed only for doc examples.
std::string_view trim_blanks(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    // For an empty or all-blank text, substr would otherwise throw on a start of npos.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::pair<std::string, std::string> junit_names(const CaseDescriptor& desc) {
    const std::string_view name = desc.name;
    switch (desc.kind) {
        case CaseKind::integration: return {"integration", desc.name};
        case CaseKind::unit: {
            // Splitting at the last separator keeps nested scopes in the class name: "a::b::c"
            // gives "a::b" and "c".
            const auto last = name.rfind("::");
            if (last == std::string_view::npos) return {"main", desc.name};
            return {std::string(name.substr(0, last)), std::string(name.substr(last + 2))};
        }
        case CaseKind::doc_example: {
            // Here the first separator splits, so "x - y - z" gives "x" and "y - z".
            const auto dash = name.find(" - ");
            if (dash == std::string_view::npos) return {std::string(trim_blanks(name)), std::string(trim_blanks(name))};
            return {std::string(trim_blanks(name.substr(0, dash))), std::string(trim_blanks(name.substr(dash + 3)))};
        }
        case CaseKind::unknown: break;
    }
    return {"unknown", desc.name};
}

std::string junit_group(const CaseDescriptor& desc) {
    std::string group;
    for (const std::string& tag : desc.tags) {
        if (!group.empty()) group += ',';
        group += tag;
    }
    return group;
}

}  // namespace caserun
