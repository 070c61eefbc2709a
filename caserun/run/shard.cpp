// Sharding by the test-environment protocol: which part of the selected cases this process runs.
#include "caserun/run/shard.hpp"

#include <limits>
#include <utility>

#include "caserun/decimal.hpp"

namespace caserun {
namespace {

// Turns two optional setting texts into a shard, no shard, or an error line that repeats the given
// text. The total is checked before the index, whose range depends on it. to_size returns nothing
// both for text that gives no value and for a number too large for size_t, so the two cases share
// a message.
std::optional<std::size_t> to_size(std::string_view text) {
    const ParsedDecimal parsed = parse_decimal(text);
    if (!parsed.value || *parsed.value > std::numeric_limits<std::size_t>::max()) return std::nullopt;
    return static_cast<std::size_t>(*parsed.value);
}

std::string setting_text(std::string_view name, std::string_view value) {
    return std::string(name) + " is `" + std::string(value) + "`";
}

// The protocol's settings are reported as a bad command line is.
RunnerError shard_error(std::string message) { return error_line(std::move(message)); }

}  // namespace

SettingValue<std::optional<Shard>> read_shard(const std::optional<std::string>& total,
                                              const std::optional<std::string>& index) {
    if (!total && !index) return std::optional<Shard>();
    // The index is certainly set here, since the case of both absent has returned.
    if (!total)
        return shard_error(setting_text(kShardIndexVar, *index) + ", but " + std::string(kTotalShardsVar) + " is not set.");
    const auto total_count = to_size(*total);
    // Zero is refused because Shard::keeps takes a remainder by the total.
    if (!total_count || *total_count == 0)
        return shard_error(setting_text(kTotalShardsVar, *total) + ", should be a positive integer.");
    if (!index)
        return shard_error(setting_text(kTotalShardsVar, *total) + ", but " + std::string(kShardIndexVar) + " is not set.");
    const auto position = to_size(*index);
    // Indexes count from zero: with a total of 4, index 3 is the last accepted; keeps could never
    // match 4.
    if (!position || *position >= *total_count)
        return shard_error(setting_text(kShardIndexVar, *index) + ", should be a number below " +
                           std::string(kTotalShardsVar) + " (" + std::to_string(*total_count) + ").");
    return std::optional<Shard>(Shard{*total_count, *position});
}

}  // namespace caserun
