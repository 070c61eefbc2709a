// Live vorn instances registered under a product home (<home>/vornery/<id>/ready and info.json).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

struct LiveInstance {
    std::string vorn_id;
    std::string mode;
    std::int64_t pid = 0;
};

// The instances marked ready whose descriptor says state "live" for the session, in name order.
// Folders with a missing marker or an unreadable descriptor are skipped.
std::vector<LiveInstance> live_instances_for_session(const std::string& home, std::string_view session_id);

}  // namespace vorn
