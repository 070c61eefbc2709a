// The seeded shuffle of the case list and the hash it is built on.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "caserun/case.hpp"

namespace caserun {

// SipHash-1-3 with a key of sixteen zero bytes.
std::uint64_t siphash13(std::span<const std::uint8_t> bytes);

// The order the seed gives the cases of these names: the index, in `names`, of the case at each
// position. The same seed and names always give the same order.
std::vector<std::size_t> shuffled_order(std::span<const std::string_view> names, std::uint64_t seed);
// The same for the entries, by their names.
std::vector<std::size_t> shuffled_order(const std::vector<CaseEntry>& entries, std::uint64_t seed);
// Reorders the entries by shuffled_order.
void shuffle_cases(std::vector<CaseEntry>& entries, std::uint64_t seed);

}  // namespace caserun
