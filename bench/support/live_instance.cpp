// The live-instance files written with the standard library alone.
#include "bench/support/live_instance.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace bench {

void write_live_instance(const std::string& home, const std::string& id, const std::string& session) {
    const auto folder = std::filesystem::path(home) / "vornery" / id;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "ready");
    const std::string pid = std::to_string(::getpid());
    std::ofstream(folder / "info.json") << R"({"vorn_id":")" << id
                                        << R"(","started":"2026-05-16 00:00:00 PDT","mode":"listen","pid":)" << pid
                                        << R"(,"session_id":")" << session << R"(","state":"live","parent_pid":)"
                                        << pid << "}";
}

}  // namespace bench
