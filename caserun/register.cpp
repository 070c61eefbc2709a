// The declared cases: collected during static initialisation, sorted once into the table.
#include "caserun/register.hpp"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "caserun/failure.hpp"
#include "caserun/platform/console/console.hpp"

namespace caserun {
namespace {

// A function-local static: declarations in other files may run before anything here is built.
std::vector<CaseEntry>& pending() {
    static std::vector<CaseEntry> entries;
    return entries;
}

std::string place(const CaseDescriptor& desc) {
    return location_text(desc.source_path, desc.start_line, desc.start_col);
}

}  // namespace

namespace register_detail {

CaseEntry declared_entry(std::string_view name, void (*body)(), std::source_location where) {
    CaseEntry entry = declare_case(std::string(name), CaseKind::unit, wrap_case(body), where);
    constexpr std::string_view kMacroOpening = "CASERUN_CASE(";
    entry.desc.start_col = where.column() + kMacroOpening.size();
    entry.desc.end_col = entry.desc.start_col + name.size();
    return entry;
}

}  // namespace register_detail

void register_case(CaseEntry entry) { pending().push_back(std::move(entry)); }

std::optional<std::string> sort_case_table(std::vector<CaseEntry>& entries) {
    // Stable, so that of two entries with one name the first declared is named first.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const CaseEntry& a, const CaseEntry& b) { return a.desc.name < b.desc.name; });
    const auto twin = std::adjacent_find(entries.begin(), entries.end(), [](const CaseEntry& a, const CaseEntry& b) {
        return a.desc.name == b.desc.name;
    });
    if (twin == entries.end()) return std::nullopt;
    return "the case `" + twin->desc.name + "` is declared twice: at " + place(twin->desc) + " and at " +
           place(std::next(twin)->desc);
}

const std::vector<CaseEntry>& registered_cases() {
    static const std::vector<CaseEntry> table = [] {
        std::vector<CaseEntry> entries = std::move(pending());
        if (const auto problem = sort_case_table(entries)) {
            (void)platform::write_stderr("error: " + *problem + "\n");
            std::exit(101);
        }
        return entries;
    }();
    return table;
}

}  // namespace caserun
