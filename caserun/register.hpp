// Declaring a case where it is written (CASERUN_CASE) and the sorted table of declared cases.
#pragma once

#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "caserun/case.hpp"
#include "caserun/tags.hpp"

namespace caserun {

// Options a declaration may give after the case's name, in any order: a CaseKind (default
// unit), ignored("reason"), expect_failure() or expect_failure("text the failure contains"), and
// tags("word", ...) (caserun/tags.hpp).
struct Ignored {
    std::string reason;
};
inline Ignored ignored(std::string reason = {}) { return Ignored{std::move(reason)}; }
inline ExpectedFailure expect_failure() { return ExpectedFailure{ExpectedFailure::Mode::any, {}}; }
inline ExpectedFailure expect_failure(std::string text) {
    return ExpectedFailure{ExpectedFailure::Mode::containing, std::move(text)};
}

namespace register_detail {
inline void apply(CaseDescriptor& desc, CaseKind kind) { desc.kind = kind; }
inline void apply(CaseDescriptor& desc, Ignored option) {
    desc.ignore = true;
    if (!option.reason.empty()) desc.ignore_message = std::move(option.reason);
}
inline void apply(CaseDescriptor& desc, ExpectedFailure expected) { desc.expected_failure = std::move(expected); }
inline void apply(CaseDescriptor& desc, Tags option) {
    for (std::string& tag : option.names) desc.tags.push_back(std::move(tag));
}
template <class>
inline constexpr bool kNotAnOption = false;
template <class Option>
void apply(CaseDescriptor&, Option) {
    static_assert(kNotAnOption<Option>,
                  "a case's options, after its name, are: a caserun::CaseKind (caserun::CaseKind::integration), "
                  "caserun::ignored(\"why\"), caserun::expect_failure() or caserun::expect_failure(\"text\"), "
                  "caserun::tags(\"word\", ...); each called, in any order");
}

// A declaration's name, as the macro's argument is written, is an identifier's letters.
constexpr bool is_case_name(std::string_view name) {
    if (name.empty()) return false;
    for (const char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

// Where a declaration stands: its name, the place the compiler records for the macro (with GCC,
// its first character), and the macro's text up to the name ("CASERUN_CASE("), which gives the
// name's columns.
struct DeclaredAt {
    std::string_view name;
    std::source_location where;
    std::string_view opening;
};

// The entry of a case declared at `at`: the declaring file, and the line and columns of the
// case's name inside the macro's parentheses; kind unit.
CaseEntry declared_entry(const DeclaredAt& at, CaseFunction function);
CaseEntry declared_entry(const DeclaredAt& at, void (*body)());
// The same for a benchmark declared by CASERUN_BENCHMARK.
CaseEntry declared_entry(const DeclaredAt& at, void (*body)(Bencher&));
}  // namespace register_detail

// Adds `entry` to the declared cases. Call it before registered_cases() is first called (that is,
// during static initialisation, as CASERUN_CASE does); later additions are not seen.
void register_case(CaseEntry entry);

// Cases whose entries are made only when the table of cases is made (a declared table's rows):
// `add` appends them to the entries, or returns the problem that stops the program. Call it
// during static initialisation, as register_case; the adders run in the order they came.
using LateCases = std::function<std::optional<std::string>(std::vector<CaseEntry>& entries)>;
void register_late_cases(LateCases add);

// Sorts `entries` into ascending byte order of name. Returns an error message when two entries
// share a name (naming it and both places), leaving the order unspecified.
std::optional<std::string> sort_case_table(std::vector<CaseEntry>& entries);

// The declared cases in ascending byte order of name: the table is made, and sorted, once, at the
// first call; the rows of declared tables (caserun/table_cases.hpp) are read then. A name declared
// twice, a table's bad row name or a tag that is not a word writes "error: ..." to standard error
// and ends the process with kFailureExitStatus (caserun/failure_exit.hpp).
const std::vector<CaseEntry>& registered_cases();

// The problem with a declared case's tags (naming the case, its place and the tag), or nothing.
std::optional<std::string> bad_tags(const CaseDescriptor& desc);

// What CASERUN_CASE defines: registering in its constructor.
struct Registration {
    template <class... Options>
    Registration(const register_detail::DeclaredAt& at, void (*body)(), Options... options) {
        CaseEntry entry = register_detail::declared_entry(at, body);
        (register_detail::apply(entry.desc, std::move(options)), ...);
        register_case(std::move(entry));
    }
    template <class... Options>
    Registration(const register_detail::DeclaredAt& at, void (*body)(Bencher&), Options... options) {
        CaseEntry entry = register_detail::declared_entry(at, body);
        (register_detail::apply(entry.desc, std::move(options)), ...);
        register_case(std::move(entry));
    }
};

}  // namespace caserun

// Declares the case `name` (an identifier, which is also the case's name) with the body that
// follows, and registers it for registered_cases() and the default entry caserun::main:
//
//   CASERUN_CASE(adds_up) { CASERUN_CHECK_EQ(2 + 2, 4); }
//   CASERUN_CASE(needs_network, caserun::ignored("no network in CI")) { ... }
//   CASERUN_CASE(rejects_bad_input, caserun::CaseKind::integration, caserun::expect_failure("bad")) { ... }
//   CASERUN_CASE(loads_the_database, caserun::tags("slow", "db")) { ... }
//
// The body fails through caserun::fail() or a failing check, or by throwing; caserun::skip()
// (caserun/skip.hpp) ends it as ignored.
#define CASERUN_CASE(name, ...)                                                                       \
    CASERUN_DETAIL_CHECK_NAME(CASERUN_CASE, name);                                                    \
    static void caserun_case_##name();                                                               \
    static const ::caserun::Registration caserun_registration_##name{                                 \
        ::caserun::register_detail::DeclaredAt{#name, std::source_location::current(), "CASERUN_CASE("}, \
        &caserun_case_##name __VA_OPT__(, ) __VA_ARGS__};                                             \
    static void caserun_case_##name()

// Stops the build when a declaration's name is not an identifier, with what to write instead.
#define CASERUN_DETAIL_CHECK_NAME(macro, name)                                                         \
    static_assert(::caserun::register_detail::is_case_name(#name),                                    \
                  #macro ": the case's name must be an identifier, such as adds_up (it names the case " \
                         "and its function); a name of other characters is a table row's (CASERUN_TABLE)")

// Declares the benchmark `name` with the body that follows, which gets `caserun::Bencher& bencher`;
// bencher.iter(code) times the code. With --bench it is measured; without, it runs once as a case.
// The options are those of CASERUN_CASE.
//
//   CASERUN_BENCHMARK(sorts_numbers) { bencher.iter([&] { std::sort(v.begin(), v.end()); }); }
#define CASERUN_BENCHMARK(name, ...)                                                                       \
    CASERUN_DETAIL_CHECK_NAME(CASERUN_BENCHMARK, name);                                                    \
    static void caserun_benchmark_##name(::caserun::Bencher&);                                             \
    static const ::caserun::Registration caserun_registration_##name{                                      \
        ::caserun::register_detail::DeclaredAt{#name, std::source_location::current(), "CASERUN_BENCHMARK("}, \
        &caserun_benchmark_##name __VA_OPT__(, ) __VA_ARGS__};                                             \
    static void caserun_benchmark_##name([[maybe_unused]] ::caserun::Bencher& bencher)
