// The list of files a crash removes: fixed places of atomic cells, written by their owners, read
// by a crash's handler.
#include "caserun/platform/cleanup/native/crash_list.hpp"

#include <array>
#include <atomic>
#include <cstddef>

namespace caserun::platform {

namespace {

constexpr std::size_t kPlaces = 16;
constexpr std::size_t kPathSize = 4096;

// One place on the list. `version` is odd while the path is written, so that a reader can tell a
// path it read whole from one that changed under it.
struct Place {
    std::atomic<bool> taken{false};
    std::atomic<bool> listed{false};
    std::atomic<unsigned> version{0};
    std::array<std::atomic<char>, kPathSize> path{};
};

// Constant-initialised and never destroyed: a crash may come while the process is ending.
Place places[kPlaces];

}  // namespace

int native::list_for_crash(std::string_view path) {
    if (path.empty() || path.size() >= kPathSize || path.find('\0') != std::string_view::npos) return -1;
    for (std::size_t i = 0; i < kPlaces; ++i) {
        Place& place = places[i];
        if (place.taken.exchange(true, std::memory_order_acquire)) continue;
        place.version.fetch_add(1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        for (std::size_t c = 0; c < path.size(); ++c) place.path[c].store(path[c], std::memory_order_relaxed);
        place.path[path.size()].store('\0', std::memory_order_relaxed);
        place.version.fetch_add(1, std::memory_order_release);
        place.listed.store(true, std::memory_order_release);
        return static_cast<int>(i);
    }
    return -1;
}

void native::unlist_for_crash(int place) {
    if (place < 0) return;
    places[place].listed.store(false, std::memory_order_release);
    places[place].taken.store(false, std::memory_order_release);
}

void native::remove_listed(void (*remove)(const char* path)) {
    for (Place& place : places) {
        if (!place.listed.load(std::memory_order_acquire)) continue;
        const unsigned before = place.version.load(std::memory_order_acquire);
        if (before % 2 != 0) continue;
        char path[kPathSize];
        std::size_t length = 0;
        while (length + 1 < kPathSize && (path[length] = place.path[length].load(std::memory_order_relaxed)) != '\0')
            ++length;
        path[length] = '\0';
        std::atomic_thread_fence(std::memory_order_acquire);
        if (place.version.load(std::memory_order_relaxed) != before || !place.listed.load(std::memory_order_relaxed))
            continue;
        remove(path);
    }
}

}  // namespace caserun::platform
