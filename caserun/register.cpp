// The declared cases: collected during static initialisation, sorted once into the table.
#include "caserun/register.hpp"

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <utility>

#include "caserun/failure_exit.hpp"
#include "caserun/failure_report.hpp"
#include "caserun/platform/console/console.hpp"
#include "caserun/platform/text/debug_text.hpp"

namespace caserun {
namespace {

// A function-local static: declarations in other files may run before anything here is built.
std::vector<CaseEntry>& pending() {
    static std::vector<CaseEntry> entries;
    return entries;
}

std::vector<LateCases>& late_cases() {
    static std::vector<LateCases> adders;
    return adders;
}

std::string place(const CaseDescriptor& desc) {
    return location_text(desc.source_path, desc.start_line, desc.start_col);
}

}  // namespace

namespace register_detail {

CaseEntry declared_entry(const DeclaredAt& at, CaseFunction function) {
    CaseEntry entry = declare_case(std::string(at.name), CaseKind::unit, std::move(function), at.where);
    // The name's columns: just inside the macro's opening parenthesis.
    entry.desc.start_col = at.where.column() + at.opening.size();
    entry.desc.end_col = entry.desc.start_col + at.name.size();
    return entry;
}

CaseEntry declared_entry(const DeclaredAt& at, void (*body)()) { return declared_entry(at, wrap_case(body)); }

CaseEntry declared_entry(const DeclaredAt& at, void (*body)(Bencher&)) {
    CaseEntry entry = declared_entry(at, CaseFunction{});
    entry.function = BenchFunction(body);
    return entry;
}

}  // namespace register_detail

void register_case(CaseEntry entry) {
    // Grown four-fold, not two-fold: every step moves the table into new memory, and with
    // thousands of cases the memory first touched on the way costs more than the rest of start-up.
    std::vector<CaseEntry>& entries = pending();
    if (entries.size() == entries.capacity()) entries.reserve(std::max<std::size_t>(64, entries.capacity() * 4));
    entries.push_back(std::move(entry));
}

void register_late_cases(LateCases add) { late_cases().push_back(std::move(add)); }

std::optional<std::string> sort_case_table(std::vector<CaseEntry>& entries) {
    // The positions are sorted, not the entries, which are large; of two entries with one name
    // the first declared stays first. Then each entry moves to its place once, cycle by cycle.
    std::vector<std::size_t> from(entries.size());
    std::iota(from.begin(), from.end(), std::size_t{0});
    std::sort(from.begin(), from.end(), [&](std::size_t a, std::size_t b) {
        const int order = entries[a].desc.name.compare(entries[b].desc.name);
        return order != 0 ? order < 0 : a < b;
    });
    for (std::size_t start = 0; start < from.size(); ++start) {
        if (from[start] == start) continue;
        CaseEntry first = std::move(entries[start]);
        std::size_t at = start;
        while (from[at] != start) {
            const std::size_t next = from[at];
            entries[at] = std::move(entries[next]);
            from[at] = at;
            at = next;
        }
        entries[at] = std::move(first);
        from[at] = at;
    }
    const auto twin = std::adjacent_find(entries.begin(), entries.end(), [](const CaseEntry& a, const CaseEntry& b) {
        return a.desc.name == b.desc.name;
    });
    if (twin == entries.end()) return std::nullopt;
    return "the case `" + twin->desc.name + "` is declared twice: at " + place(twin->desc) + " and at " +
           place(std::next(twin)->desc);
}

std::optional<std::string> bad_tags(const CaseDescriptor& desc) {
    const std::string* tag = first_bad_tag(desc.tags);
    if (!tag) return std::nullopt;
    return "the case `" + desc.name + "` at " + place(desc) + " has the tag " + platform::debug_quote(*tag) +
           ": a tag is a word of letters, digits, `_`, `-` and `.`";
}

namespace {

std::optional<std::string> make_table(std::vector<CaseEntry>& entries) {
    for (const LateCases& add : late_cases()) {
        if (auto problem = add(entries)) return problem;
    }
    late_cases().clear();
    if (auto problem = sort_case_table(entries)) return problem;
    for (const CaseEntry& entry : entries) {
        if (auto problem = bad_tags(entry.desc)) return problem;
    }
    return std::nullopt;
}

}  // namespace

const std::vector<CaseEntry>& registered_cases() {
    static const std::vector<CaseEntry> table = [] {
        std::vector<CaseEntry> entries = std::move(pending());
        if (const auto problem = make_table(entries)) {
            (void)platform::write_stderr("error: " + *problem + "\n");
            std::exit(kFailureExitStatus);
        }
        return entries;
    }();
    return table;
}

}  // namespace caserun
