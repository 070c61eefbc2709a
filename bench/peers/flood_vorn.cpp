// A stand-in for vorn that reads its input, prints the auto-pick reply line (not with
// FLOOD_REPLY=none), then floods: FLOOD_STDOUT and FLOOD_STDERR bytes of 64-byte text lines, the
// two streams in turn, and exits with FLOOD_EXIT (0 when unset).
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::size_t setting(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::strtoull(value, nullptr, 10) : 0;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

int main() {
    char buffer[4096];
    while (::read(0, buffer, sizeof buffer) > 0) {
    }
    constexpr std::string_view kReply =
        R"({"hookSpecificOutput":{"hookEventName":"SessionStart","additionalContext":"<zav-live-auto-pick>flood</zav-live-auto-pick>"}})"
        "\n";
    const char* reply = std::getenv("FLOOD_REPLY");
    if (!(reply && std::string_view(reply) == "none") && !write_all(1, kReply)) return 3;

    std::string chunk;
    while (chunk.size() < 64 * 1024) chunk += std::string(63, 'x') + "\n";
    std::size_t left[2] = {setting("FLOOD_STDOUT"), setting("FLOOD_STDERR")};
    while (left[0] > 0 || left[1] > 0) {
        for (int i = 0; i < 2; ++i) {
            const std::size_t n = left[i] < chunk.size() ? left[i] : chunk.size();
            if (n > 0 && !write_all(1 + i, std::string_view(chunk).substr(0, n))) return 3;
            left[i] -= n;
        }
    }
    return static_cast<int>(setting("FLOOD_EXIT"));
}
