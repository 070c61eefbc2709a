// Fixtures: a type made before each case that names it and destroyed after, on success and
// failure alike, whose members the case's body reaches as its own.
#pragma once

#include <source_location>
#include <type_traits>

#include "caserun/register.hpp"
#include "caserun/table_cases.hpp"

namespace caserun::fixture_detail {

template <class Fixture>
struct Probe : Fixture {};

// The fixture type, once the build has stopped at a sentence if it cannot be one; a stand-in
// then, so that nothing follows from it.
struct NotAFixture {};
template <class Fixture>
struct Checked {
    static constexpr bool derivable = std::is_class_v<Fixture> && !std::is_final_v<Fixture>;
    static_assert(derivable,
                  "CASERUN_FIXTURE_CASE: its first argument must be a class or struct that is not final: the case's "
                  "body is a member function of a type derived from it");
    static constexpr bool constructible = [] {
        if constexpr (derivable) return std::is_default_constructible_v<Probe<Fixture>>;
        else return true;
    }();
    static_assert(constructible,
                  "CASERUN_FIXTURE_CASE: the fixture must be default-constructible (a constructor with no "
                  "arguments, public or protected): it is made before each case, with nothing to give it");
    using type = std::conditional_t<derivable && constructible, Fixture, NotAFixture>;
};

}  // namespace caserun::fixture_detail

// Declares the case `name` (an identifier) on the fixture `Fixture`: before the case runs, a
// Fixture is made (its constructor may set up files, a database, ...); the body that follows is a
// member function of a type derived from Fixture, so it uses the fixture's public and protected
// members by their names; after the body the fixture is destroyed, whether the body passed,
// failed or skipped. A constructor that fails (caserun::fail, a failing check, an exception) fails
// the case, and one that calls caserun::skip ends it as ignored; the body then does not run. The
// destructor must not throw. The options are those of CASERUN_CASE.
//
//   struct Database {
//       Database() { /* create it */ }
//       ~Database() { /* remove it */ }
//       std::string path_ = "test.db";
//   };
//   CASERUN_FIXTURE_CASE(Database, opens) { CASERUN_CHECK(open(path_)); }
#define CASERUN_FIXTURE_CASE(Fixture, name, ...)                                                          \
    CASERUN_DETAIL_CHECK_NAME(CASERUN_FIXTURE_CASE, name);                                                \
    namespace {                                                                                           \
    struct caserun_fixture_##name : ::caserun::fixture_detail::Checked<Fixture>::type {                  \
        void caserun_body();                                                                              \
    };                                                                                                    \
    }                                                                                                     \
    static void caserun_case_##name() {                                                                   \
        caserun_fixture_##name made;                                                                      \
        made.caserun_body();                                                                              \
    }                                                                                                     \
    static const ::caserun::Registration caserun_registration_##name{                                     \
        ::caserun::register_detail::DeclaredAt{#name, std::source_location::current(),                   \
                                               "CASERUN_FIXTURE_CASE(" #Fixture ", "},                    \
        &caserun_case_##name __VA_OPT__(, ) __VA_ARGS__};                                                 \
    void caserun_fixture_##name::caserun_body()

// A table (CASERUN_TABLE) whose rows each run on a fixture of their own: the body reaches the
// fixture's members and `row`.
//
//   CASERUN_FIXTURE_TABLE(Database, stores, records) { CASERUN_CHECK(store(path_, row.value)); }
#define CASERUN_FIXTURE_TABLE(Fixture, name, rows, ...)                                                   \
    CASERUN_DETAIL_CHECK_NAME(CASERUN_FIXTURE_TABLE, name);                                               \
    namespace {                                                                                           \
    struct caserun_fixture_##name : ::caserun::fixture_detail::Checked<Fixture>::type {                  \
        void caserun_body(const ::caserun::table_detail::Checked<decltype(rows)>::Row& row);              \
    };                                                                                                    \
    }                                                                                                     \
    static void caserun_table_##name(const ::caserun::table_detail::Checked<decltype(rows)>::Row& row) {  \
        caserun_fixture_##name made;                                                                      \
        made.caserun_body(row);                                                                           \
    }                                                                                                     \
    static const ::caserun::TableRegistration caserun_registration_##name{                                \
        ::caserun::register_detail::DeclaredAt{#name, std::source_location::current(),                   \
                                               "CASERUN_FIXTURE_TABLE(" #Fixture ", "},                   \
        rows, &caserun_table_##name __VA_OPT__(, ) __VA_ARGS__};                                          \
    void caserun_fixture_##name::caserun_body(                                                            \
        [[maybe_unused]] const ::caserun::table_detail::Checked<decltype(rows)>::Row& row)
