// Declared tables, and the cases of their rows.
#include "caserun/table_cases.hpp"

#include <map>
#include <utility>

#include "caserun/failure_report.hpp"
#include "caserun/platform/text/debug_text.hpp"

namespace caserun {
namespace {

bool holds_control_character(std::string_view name) {
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return true;
    }
    return false;
}

}  // namespace

void register_table(CaseDescriptor table, TableRows rows) {
    register_late_cases([table = std::move(table), rows = std::move(rows)](std::vector<CaseEntry>& out) {
        return table_detail::expand_table(table, rows(), out);
    });
}

namespace table_detail {

std::optional<std::string> expand_table(const CaseDescriptor& table, std::vector<TableRow> rows,
                                        std::vector<CaseEntry>& out) {
    const std::string intro = "the table `" + table.name + "` at " +
                              location_text(table.source_path, table.start_line, table.start_col);
    if (rows.empty()) return intro + " has no rows";
    // Row numbers count from 1, as a reader counts the rows in the source.
    std::map<std::string_view, std::size_t> first_with;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string_view name = rows[i].name;
        const std::string number = std::to_string(i + 1);
        if (name.empty()) return intro + " has a row without a name (row " + number + ", counting from 1)";
        if (holds_control_character(name))
            return intro + " has a row whose name " + platform::debug_quote(name) +
                   " holds a control character (row " + number + ", counting from 1)";
        if (const auto [at, added] = first_with.emplace(name, i + 1); !added)
            return intro + " has two rows named `" + std::string(name) + "` (rows " + std::to_string(at->second) +
                   " and " + number + ", counting from 1)";
    }
    out.reserve(out.size() + rows.size());
    for (TableRow& row : rows) {
        CaseEntry entry;
        entry.desc = table;
        entry.desc.name += "::";
        entry.desc.name += row.name;
        entry.function = std::move(row.function);
        out.push_back(std::move(entry));
    }
    return std::nullopt;
}

}  // namespace table_detail
}  // namespace caserun
