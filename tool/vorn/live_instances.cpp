// Scanning a product home for live instances attached to a session.
#include "tool/vorn/live_instances.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

namespace vorn {

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened, broken JSON and JSON that is not an object all give nullopt, so
// the caller has a single case to skip.
std::optional<nlohmann::json> read_descriptor(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // With exceptions off, a parse failure comes back as a discarded value, so one damaged
    // descriptor cannot end the whole scan.
    auto parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    return parsed;
}

// A missing or non-string member reads as "", so a descriptor with "state": 1 simply fails the
// comparison with "live".
std::string string_member(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::vector<LiveInstance> live_instances_for_session(const std::string& home, std::string_view session_id) {
    std::vector<fs::path> folders;
    std::error_code ec;
    // The error_code overloads keep a missing "vornery" folder from throwing; the loop then never
    // runs and the result is empty.
    for (fs::directory_iterator it(fs::path(home) / "vornery", ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_directory(ec)) folders.push_back(it->path());
    }
    // Directory iteration has no defined order, so sorting is what makes the result repeatable.
    std::sort(folders.begin(), folders.end());

    std::vector<LiveInstance> found;
    for (const auto& folder : folders) {
        // The marker is tested first, so the descriptor of a folder that is not ready is never
        // opened.
        if (!fs::is_regular_file(folder / "ready", ec)) continue;
        auto descriptor = read_descriptor(folder / "info.json");
        if (!descriptor) continue;
        if (string_member(*descriptor, "state") != "live" || string_member(*descriptor, "session_id") != session_id) {
            continue;
        }
        LiveInstance instance{string_member(*descriptor, "vorn_id"), string_member(*descriptor, "mode"), 0};
        // The pid is optional: if it is absent, a string or a fraction, the instance is still
        // listed with pid 0.
        if (auto pid = descriptor->find("pid"); pid != descriptor->end() && pid->is_number_integer()) {
            instance.pid = pid->get<std::int64_t>();
        }
        found.push_back(std::move(instance));
    }
    return found;
}

}  // namespace vorn
