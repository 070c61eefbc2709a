// The list of things to undo on an interrupt: one lock, never held while a step runs.
#include "caserun/platform/process/undo.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace caserun::platform {

namespace {

struct Entry {
    UndoStage stage;
    std::function<void()> step;
};

// Never destroyed: an interrupt may come while the process is already ending.
struct UndoList {
    std::mutex mutex;
    std::condition_variable settled;
    std::map<std::uint64_t, Entry> entries;  // by id, which grows with every commit
    std::uint64_t next_id = 1;
    int slots_open = 0;    // reserved, not yet committed or given up
    int owners_busy = 0;   // steps their owners are running
    bool begun = false;
};

UndoList& list() {
    static auto* made = new UndoList;
    return *made;
}

// How long the clean-up waits for owners' steps before it runs them itself: short, so that the
// whole interrupt stays within a second; a step still busy then finishes alongside the clean-up.
constexpr std::chrono::milliseconds kSettleTime{300};
// How long it waits for makings (a slot taken, its step not yet committed). A making never
// blocks, so only a loaded machine makes one slow; one left behind would leave what it made.
constexpr std::chrono::milliseconds kMakingTime{900};

// The listed steps in the clean-up's order, taken off the list: newest first, then the
// EndProcesses steps moved ahead of the rest, keeping that order.
std::vector<Entry> take_steps(UndoList& undo) {
    std::vector<Entry> steps;
    for (auto it = undo.entries.rbegin(); it != undo.entries.rend(); ++it) steps.push_back(std::move(it->second));
    undo.entries.clear();
    std::stable_partition(steps.begin(), steps.end(),
                          [](const Entry& entry) { return entry.stage == UndoStage::EndProcesses; });
    return steps;
}

}  // namespace

UndoStep::UndoStep(UndoStep&& other) noexcept : id_(std::exchange(other.id_, 0)) {}

UndoStep& UndoStep::operator=(UndoStep&& other) noexcept {
    if (this != &other) {
        run();
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void UndoStep::run() { run({}); }

void UndoStep::run(const std::function<void()>& instead) {
    if (id_ == 0) return;
    const std::uint64_t id = std::exchange(id_, 0);
    UndoList& undo = list();
    std::function<void()> step;
    {
        std::lock_guard lock(undo.mutex);
        auto found = undo.entries.find(id);
        // Once the clean-up has begun, the steps are its own: it runs this one (or ran it).
        if (found == undo.entries.end() || undo.begun) return;
        step = found->second.step;  // the entry stays listed while it runs, for a clean-up that cannot wait
        ++undo.owners_busy;
    }
    if (instead) {
        instead();
    } else {
        step();
    }
    {
        std::lock_guard lock(undo.mutex);
        undo.entries.erase(id);
        --undo.owners_busy;
    }
    undo.settled.notify_all();
}

void UndoStep::dismiss() {
    if (id_ == 0) return;
    UndoList& undo = list();
    std::lock_guard lock(undo.mutex);
    undo.entries.erase(std::exchange(id_, 0));
}

UndoSlot::UndoSlot(UndoSlot&& other) noexcept : stage_(other.stage_), held_(std::exchange(other.held_, false)) {}

UndoSlot::~UndoSlot() {
    if (!held_) return;
    UndoList& undo = list();
    {
        std::lock_guard lock(undo.mutex);
        --undo.slots_open;
    }
    undo.settled.notify_all();
}

UndoStep UndoSlot::commit(std::function<void()> step) {
    UndoList& undo = list();
    std::uint64_t id = 0;
    {
        std::lock_guard lock(undo.mutex);
        id = undo.next_id++;
        undo.entries.emplace(id, Entry{stage_, std::move(step)});
        if (std::exchange(held_, false)) --undo.slots_open;
    }
    undo.settled.notify_all();
    return UndoStep(id);
}

std::optional<UndoSlot> reserve_undo(UndoStage stage) {
    UndoList& undo = list();
    std::lock_guard lock(undo.mutex);
    if (undo.begun) return std::nullopt;
    ++undo.slots_open;
    return UndoSlot(stage);
}

void run_undo_steps() {
    UndoList& undo = list();
    std::unique_lock lock(undo.mutex);
    if (undo.begun) return;
    undo.begun = true;
    const auto start = std::chrono::steady_clock::now();
    undo.settled.wait_until(lock, start + kSettleTime, [&] { return undo.slots_open == 0 && undo.owners_busy == 0; });
    // Rounds: a making that was still open commits its step later, and that step runs too.
    while (true) {
        std::vector<Entry> steps = take_steps(undo);
        if (steps.empty()) {
            if (undo.slots_open == 0) return;
            if (!undo.settled.wait_until(lock, start + kMakingTime,
                                         [&] { return undo.slots_open == 0 || !undo.entries.empty(); })) {
                return;
            }
            continue;
        }
        lock.unlock();
        for (const Entry& entry : steps) entry.step();
        lock.lock();
    }
}

bool undo_begun() {
    UndoList& undo = list();
    std::lock_guard lock(undo.mutex);
    return undo.begun;
}

}  // namespace caserun::platform
