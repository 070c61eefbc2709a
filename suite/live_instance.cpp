// The live-instance files inside the isolated home: the ready marker and the info.json descriptor.
#include <nlohmann/json.hpp>

#include "suite/live_instance.hpp"
#include "suite/unwrap.hpp"
#include "caserun/platform/files/files.hpp"

namespace suite {

std::string instance_descriptor(std::string_view instance_id, std::string_view session_id, std::uint32_t pid,
                                std::uint32_t parent_pid) {
    nlohmann::ordered_json descriptor;
    descriptor["vorn_id"] = std::string(instance_id);
    descriptor["started"] = "2026-05-16 00:00:00 PDT";
    descriptor["mode"] = "listen";
    descriptor["pid"] = pid;
    descriptor["session_id"] = std::string(session_id);
    descriptor["state"] = "live";
    descriptor["parent_pid"] = parent_pid;
    // Ids that are not valid UTF-8 get U+FFFD instead of ending the case with an exception.
    return descriptor.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void write_live_instance(std::string_view home, std::string_view instance_id, std::string_view session_id) {
    const std::string folder = caserun::platform::join_path(caserun::platform::join_path(home, "vornery"), instance_id);
    // Never the home itself: an interrupt's clean-up may have removed it a moment ago, and a home
    // made again here would outlive the process.
    unwrap(caserun::platform::create_dir_all_below(home, folder));
    unwrap(caserun::platform::write_file(caserun::platform::join_path(folder, "ready"), ""));
    const std::uint32_t parent_pid = caserun::platform::process_id();
    const std::uint32_t pid = caserun::platform::process_id();
    unwrap(caserun::platform::write_file(caserun::platform::join_path(folder, "info.json"),
                                instance_descriptor(instance_id, session_id, pid, parent_pid)));
}

}  // namespace suite
