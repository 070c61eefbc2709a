// Table-driven cases: one case per row of a named array or container, each named `table::row`.
#pragma once

#include <concepts>
#include <functional>
#include <optional>
#include <ranges>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "caserun/case.hpp"
#include "caserun/register.hpp"

namespace caserun {

// One row of a declared table: its name (the part after "::") and its case function.
struct TableRow {
    std::string_view name;
    CaseFunction function;
};
// Gives a table's rows; called once, when the table of cases is made (registered_cases()).
using TableRows = std::function<std::vector<TableRow>()>;

// Adds a table to the declared cases: `table` describes every row's case (its name is the
// table's, its place and options are every row's). Call it during static initialisation, as
// CASERUN_TABLE does; the rows are read later, when registered_cases() makes the table of cases.
void register_table(CaseDescriptor table, TableRows rows);

namespace table_detail {

// A row's name is a text.
template <class Row>
concept NamedRow = requires(const Row& row) {
    { row.name } -> std::convertible_to<std::string_view>;
};

// The row type of a table's rows; a stand-in when they are not a range, so that the build stops
// at the sentence below and not at what follows from it.
struct NotARow {
    std::string_view name;
};
// Rows a table can keep a reference to while its cases run: stored, not computed as they are read.
template <class Rows>
concept StoredRows = std::ranges::forward_range<const Rows&> &&
                     std::is_lvalue_reference_v<std::ranges::range_reference_t<const Rows&>>;

template <class Rows, bool = StoredRows<Rows>>
struct RowOf {
    using type = NotARow;
};
template <class Rows>
struct RowOf<Rows, true> {
    using type = std::ranges::range_value_t<const Rows&>;
};
template <class Rows>
struct Checked {
    static_assert(StoredRows<Rows>,
                  "CASERUN_TABLE: its second argument must name the rows, an array or container declared above it: "
                  "const Row rows[] = {{\"empty\", ...}, {\"one\", ...}};");
    using Row = typename RowOf<Rows>::type;
    static_assert(NamedRow<Row>,
                  "CASERUN_TABLE: each row needs a member `name`, a text (const char*, std::string_view or "
                  "std::string): the row's case is named table::name");
};

// The cases of one table's rows, appended to `out`: each named table.name + "::" + the row's
// name, with the table's place and options. Returns the problem instead (naming the table, its
// place and the row) when a row's name is empty, holds a control character or is another row's,
// or when the table has no rows.
std::optional<std::string> expand_table(const CaseDescriptor& table, std::vector<TableRow> rows,
                                        std::vector<CaseEntry>& out);

}  // namespace table_detail

// What CASERUN_TABLE defines: registering the table in its constructor. The rows are kept by
// reference: they must be named and live as long as the program.
struct TableRegistration {
    template <class Rows, class Row, class... Options>
    TableRegistration(const register_detail::DeclaredAt& at, Rows&& rows, void (*body)(const Row&),
                      Options... options) {
        static_assert(std::is_lvalue_reference_v<Rows>,
                      "CASERUN_TABLE: the rows must be named, an array or container declared above the table "
                      "that lives as long as the program, not a value made in its parentheses");
        // Rows that are not rows have stopped the build already (table_detail::Checked).
        if constexpr (table_detail::StoredRows<std::remove_cvref_t<Rows>> && table_detail::NamedRow<Row>)
            declare(at, rows, body, std::move(options)...);
    }

private:
    template <class Rows, class Row, class... Options>
    static void declare(const register_detail::DeclaredAt& at, const Rows& rows, void (*body)(const Row&),
                        Options... options) {
        CaseDescriptor table = register_detail::declared_entry(at, CaseFunction{}).desc;
        (register_detail::apply(table, std::move(options)), ...);
        const auto* source = &rows;
        register_table(std::move(table), [source, body] {
            std::vector<TableRow> found;
            for (const Row& row : *source)
                found.push_back(TableRow{std::string_view(row.name), wrap_case([&row, body] { body(row); })});
            return found;
        });
    }
};

}  // namespace caserun

// Declares the table `name` (an identifier): one case per row of `rows`, a named array or
// container of rows declared above it, each row with a member `name` (a text). The case of a row
// is named `name::<row's name>`, runs the body that follows with the row as `const Row& row`, and
// is listed, filtered, run and reported like any case. The options are those of CASERUN_CASE and
// go on every row. The rows are read when the table of cases is made, before any case runs; a row
// without a name, two rows of one name, a name with a control character or a table without rows
// ends the program then, with "error: ..." naming the table's file and line.
//
//   struct Sum { const char* name; int a, b, total; };
//   const Sum sums[] = {{"zeros", 0, 0, 0}, {"negatives", -1, -2, -3}};
//   CASERUN_TABLE(adds, sums) { CASERUN_CHECK_EQ(row.a + row.b, row.total); }   // adds::zeros, adds::negatives
#define CASERUN_TABLE(name, rows, ...)                                                                      \
    CASERUN_DETAIL_CHECK_NAME(CASERUN_TABLE, name);                                                        \
    static void caserun_table_##name(const ::caserun::table_detail::Checked<decltype(rows)>::Row& row);   \
    static const ::caserun::TableRegistration caserun_registration_##name{                                 \
        ::caserun::register_detail::DeclaredAt{#name, std::source_location::current(), "CASERUN_TABLE("},  \
        rows, &caserun_table_##name __VA_OPT__(, ) __VA_ARGS__};                                            \
    static void caserun_table_##name([[maybe_unused]] const ::caserun::table_detail::Checked<decltype(rows)>::Row& row)
