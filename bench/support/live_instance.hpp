// The live-instance files the clear case leaves in a home, written the plain way for the peers.
#pragma once

#include <string>

namespace bench {

// Writes <home>/vornery/<id>/ready and info.json describing a live instance of this process
// attached to `session`.
void write_live_instance(const std::string& home, const std::string& id, const std::string& session);

}  // namespace bench
