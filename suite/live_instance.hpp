// The live-instance files inside the isolated home: the ready marker and the info.json descriptor.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace suite {

// Registers a live instance inside the home: <home>/vornery/<instance_id>/ready (empty) and
// info.json (the instance descriptor, compact JSON). Ends the case on failure. A case calls it
// through IsolatedHome::fill, so that an interrupt never removes the home halfway through.
void write_live_instance(std::string_view home, std::string_view instance_id, std::string_view session_id);

// The exact bytes of info.json for the given ids and process id.
std::string instance_descriptor(std::string_view instance_id, std::string_view session_id, std::uint32_t pid,
                                std::uint32_t parent_pid);

}  // namespace suite
