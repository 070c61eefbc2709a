// Readable names from compiler-recorded names.
#include "caserun/platform/diagnostics/demangle.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace demangle_test {
// It has a named namespace of its own because a type in the unnamed one would show that in its
// readable name.
struct Payload {};
}  // namespace demangle_test

namespace {

TEST(Demangle, MangledNamesBecomeReadableOthersStayAsTheyAre) {
    // A bare "i" is how the Itanium C++ ABI writes the type int, so type names are decoded as well
    // as function names. Text that is no mangled name, the empty one included, comes back
    // unchanged.
    const std::vector<std::pair<std::string, std::string>> table = {
        {"_ZN5outer5innerEv", "outer::inner()"},
        {"_ZN5outer5innerEil", "outer::inner(int, long)"},
        {"i", "int"},
        {"main", "main"},
        {"not a name", "not a name"},
        {"", ""},
    };
    for (const auto& [mangled, readable] : table) EXPECT_EQ(caserun::platform::demangle(mangled), readable) << mangled;
}

TEST(Demangle, TypeOfTheExceptionBeingHandled) {
    // Outside a handler there is no current exception to name, and the answer is a fixed text.
    EXPECT_EQ(caserun::platform::current_exception_type_name(), "<unknown>");
    try {
        throw demangle_test::Payload{};
    } catch (...) {
        EXPECT_EQ(caserun::platform::current_exception_type_name(), "demangle_test::Payload");
    }
    try {
        // A thrown value need not be a class: built-in types are named too.
        throw 7;
    } catch (...) {
        EXPECT_EQ(caserun::platform::current_exception_type_name(), "int");
    }
}

}  // namespace
