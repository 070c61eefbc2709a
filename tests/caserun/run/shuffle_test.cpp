// The seeded shuffle and SipHash-1-3.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "caserun/run/selection.hpp"
#include "caserun/run/shuffle.hpp"

namespace {

using Names = std::vector<std::string>;

// Sets nothing but the name and leaves the function empty, which is enough here because the
// entries are only reordered, never run.
std::vector<caserun::CaseEntry> entries(const Names& names) {
    std::vector<caserun::CaseEntry> out;
    for (const auto& name : names) {
        caserun::CaseEntry e;
        e.desc.name = name;
        out.push_back(std::move(e));
    }
    return out;
}

Names names(const std::vector<caserun::CaseEntry>& list) {
    Names out;
    for (const auto& e : list) out.push_back(e.desc.name);
    return out;
}

// Shuffles a fresh copy and returns the names, so the input stays in its original order for the
// next call.
Names shuffled(const Names& input, std::uint64_t seed) {
    auto list = entries(input);
    caserun::shuffle_cases(list, seed);
    return names(list);
}

// Must stay in alphabetical order: the permutation check below sorts a shuffled list and compares
// it with this one.
const Names kSuite = {
    "coexists_with_velorance_reorientation_on_clear",
    "emits_auto_pick_on_clean_startup",
    "rejects_quenna_wrapper_agent_type",
    "rejects_silently_when_handoff_child",
};

// Views the characters as bytes without copying them. The length is passed along, so no terminator
// is hashed.
std::uint64_t hash_of(std::string_view text) {
    return caserun::siphash13({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

TEST(Siphash13, MatchesReferenceValues) {
    // Zero key; inputs cover a partial word, exactly one word and a word plus a tail.
    EXPECT_EQ(hash_of("abc"), 13851880170939887858u);
    EXPECT_EQ(hash_of("hello"), 16350172494705860510u);
    EXPECT_EQ(hash_of("12345678"), 3785724242978802311u);
    // 17 bytes: two full words and a single byte left over.
    EXPECT_EQ(hash_of("123456789abcdefgh"), 78424065292164886u);
}

// Pins the exact orders, since a seed is only useful for repeating a run if it keeps giving the
// same one.
TEST(ShuffleCases, KnownSeedsGiveKnownOrders) {
    EXPECT_EQ(shuffled(kSuite, 0), (Names{"emits_auto_pick_on_clean_startup",
                                          "coexists_with_velorance_reorientation_on_clear",
                                          "rejects_silently_when_handoff_child", "rejects_quenna_wrapper_agent_type"}));
    EXPECT_EQ(shuffled(kSuite, 42), (Names{"rejects_quenna_wrapper_agent_type",
                                           "coexists_with_velorance_reorientation_on_clear",
                                           "rejects_silently_when_handoff_child", "emits_auto_pick_on_clean_startup"}));
}

TEST(ShuffleCases, SameSeedAndNamesGiveTheSameOrder) {
    // Includes the largest 64-bit seed, with all bits set.
    for (const std::uint64_t seed : {std::uint64_t{1}, std::uint64_t{7}, ~std::uint64_t{0}}) {
        const Names first = shuffled(kSuite, seed);
        EXPECT_EQ(shuffled(kSuite, seed), first);
        // Sorting the result must restore the suite, which shows that no name was lost or
        // duplicated.
        Names sorted = first;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, kSuite) << seed;
    }
}

// The order depends on the names that are left, not just on the seed. Seed 0 puts coexists first
// in the full suite, but last once emits is skipped, so a filtered run isn't the full order with
// gaps.
TEST(ShuffleCases, FilteredSelectionIsShuffledByItsOwnNames) {
    caserun::TestOptions options;
    options.skip = {"emits"};
    auto selected = caserun::select_cases(entries(kSuite), options);
    caserun::shuffle_cases(selected, 0);
    EXPECT_EQ(names(selected), (Names{"rejects_silently_when_handoff_child", "rejects_quenna_wrapper_agent_type",
                                      "coexists_with_velorance_reorientation_on_clear"}));
}

// Neither list has anything to swap, so both must come back unchanged.
TEST(ShuffleCases, EmptyAndSingleListsStayAsTheyAre) {
    EXPECT_EQ(shuffled({}, 5), Names{});
    EXPECT_EQ(shuffled({"only"}, 5), Names{"only"});
}

}  // namespace
