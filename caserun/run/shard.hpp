// Sharding by the test-environment protocol: which part of the selected cases this process runs.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "caserun/run/runner_error.hpp"

namespace caserun {

inline constexpr std::string_view kTotalShardsVar = "TEST_TOTAL_SHARDS";
inline constexpr std::string_view kShardIndexVar = "TEST_SHARD_INDEX";

// Shard `index` of `total` keeps the selected entries whose position, in table order, modulo
// total equals index.
struct Shard {
    std::size_t total = 1;
    std::size_t index = 0;

    bool keeps(std::size_t position) const { return position % total == index; }
};

// The shard the two settings name, given as read (absent when unset): none when neither is
// given, or the message that says why they do not name a shard.
SettingValue<std::optional<Shard>> read_shard(const std::optional<std::string>& total,
                                              const std::optional<std::string>& index);

}  // namespace caserun
