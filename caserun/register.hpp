// Declaring a case where it is written (CASERUN_CASE) and the sorted table of declared cases.
#pragma once

#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "caserun/case.hpp"

namespace caserun {

// Options a declaration may give after the case's name, in any order: a CaseKind (default
// unit), ignored("reason"), expect_failure() or expect_failure("text the failure contains").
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

// The entry of a case declared by CASERUN_CASE at `where` (the macro's place as the compiler
// records it: with GCC, the first character of CASERUN_CASE): the declaring file, and the line
// and columns of the case's name inside the macro's parentheses.
CaseEntry declared_entry(std::string_view name, void (*body)(), std::source_location where);
// The same for a benchmark declared by CASERUN_BENCHMARK.
CaseEntry declared_entry(std::string_view name, void (*body)(Bencher&), std::source_location where);
}  // namespace register_detail

// Adds `entry` to the declared cases. Call it before registered_cases() is first called (that is,
// during static initialisation, as CASERUN_CASE does); later additions are not seen.
void register_case(CaseEntry entry);

// Sorts `entries` into ascending byte order of name. Returns an error message when two entries
// share a name (naming it and both places), leaving the order unspecified.
std::optional<std::string> sort_case_table(std::vector<CaseEntry>& entries);

// The declared cases in ascending byte order of name: the table is made, and sorted, once, at the
// first call. A name declared twice writes "error: ..." to standard error and ends the process
// with status 101.
const std::vector<CaseEntry>& registered_cases();

// What CASERUN_CASE defines: registering in its constructor.
struct Registration {
    template <class... Options>
    Registration(std::string_view name, void (*body)(), std::source_location where, Options... options) {
        CaseEntry entry = register_detail::declared_entry(name, body, where);
        (register_detail::apply(entry.desc, std::move(options)), ...);
        register_case(std::move(entry));
    }
    template <class... Options>
    Registration(std::string_view name, void (*body)(Bencher&), std::source_location where, Options... options) {
        CaseEntry entry = register_detail::declared_entry(name, body, where);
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
//
// The body fails through caserun::fail() or a failing check, or by throwing.
#define CASERUN_CASE(name, ...)                                                                   \
    static void caserun_case_##name();                                                           \
    static const ::caserun::Registration caserun_registration_##name{                             \
        #name, &caserun_case_##name, std::source_location::current() __VA_OPT__(, ) __VA_ARGS__}; \
    static void caserun_case_##name()

// Declares the benchmark `name` with the body that follows, which gets `caserun::Bencher& bencher`;
// bencher.iter(code) times the code. With --bench it is measured; without, it runs once as a case.
// The options are those of CASERUN_CASE.
//
//   CASERUN_BENCHMARK(sorts_numbers) { bencher.iter([&] { std::sort(v.begin(), v.end()); }); }
#define CASERUN_BENCHMARK(name, ...)                                                                   \
    static void caserun_benchmark_##name(::caserun::Bencher&);                                         \
    static const ::caserun::Registration caserun_registration_##name{                                  \
        #name, &caserun_benchmark_##name, std::source_location::current() __VA_OPT__(, ) __VA_ARGS__}; \
    static void caserun_benchmark_##name([[maybe_unused]] ::caserun::Bencher& bencher)
