// What a crash undoes: the list of its files, the same on every platform.
#include "caserun/platform/cleanup/crash.hpp"

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <utility>

#include "caserun/platform/cleanup/native/crash_list.hpp"
#include "caserun/platform/files/files.hpp"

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

CrashRemoval::CrashRemoval(std::string_view path) {
    static const bool installed = (native::install_crash_handlers(), true);
    (void)installed;
    slot_ = native::list_for_crash(path);
}

CrashRemoval::CrashRemoval(CrashRemoval&& other) noexcept : slot_(std::exchange(other.slot_, -1)) {}

CrashRemoval& CrashRemoval::operator=(CrashRemoval&& other) noexcept {
    if (this != &other) {
        native::unlist_for_crash(slot_);
        slot_ = std::exchange(other.slot_, -1);
    }
    return *this;
}

CrashRemoval::~CrashRemoval() { native::unlist_for_crash(slot_); }

UndoStep commit_temp_file_removal(UndoSlot& slot, std::string path) {
    // Held by the step, which the list copies while it runs: off the crash's list once the step
    // has run or was dismissed, and every copy of it is gone.
    auto crash = std::make_shared<const CrashRemoval>(path);
    return slot.commit([path = std::move(path), crash] { (void)remove_file(path); });
}

}  // namespace caserun::platform
