// Tags on a case: words that group cases, such as "slow" or "db", given as a declaration option.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace caserun {

// The tags of one declaration, in the order written.
struct Tags {
    std::vector<std::string> names;
};

// A declaration option: CASERUN_CASE(loads_fixtures, caserun::tags("slow", "db")) { ... }.
// A tag is a word of letters, digits, '_', '-' and '.' (so that it is a CTest label and a file
// name as it stands); another tag ends the program before any case runs, naming the case.
// caserun_discover_tests gives each case's tags to its CTest test as labels.
template <class... Names>
Tags tags(const Names&... names) {
    constexpr bool texts = (std::is_convertible_v<const Names&, std::string_view> && ...);
    static_assert(texts, "caserun::tags takes texts, one per tag: caserun::tags(\"slow\", \"db\")");
    if constexpr (texts) return Tags{{std::string(std::string_view(names))...}};
    else return {};
}

// The first of `tags` that is not a word of letters, digits, '_', '-' and '.', or nothing.
const std::string* first_bad_tag(const std::vector<std::string>& tags);

}  // namespace caserun
