// The live-instance files for the peers: the suite's own descriptor bytes, written with the
// standard library.
#include "bench/support/live_instance.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "suite/live_instance.hpp"

namespace bench {

void write_live_instance(const std::string& home, const std::string& id, const std::string& session) {
    const auto folder = std::filesystem::path(home) / "vornery" / id;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "ready");
    const auto pid = static_cast<std::uint32_t>(::getpid());
    std::ofstream(folder / "info.json", std::ios::binary) << suite::instance_descriptor(id, session, pid, pid);
}

}  // namespace bench
