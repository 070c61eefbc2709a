// Lists of things to undo: one lock each, never held while a step runs.
#include "caserun/platform/cleanup/undo.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace caserun::platform {

UndoStep::UndoStep(UndoStep&& other) noexcept
    : list_(std::exchange(other.list_, nullptr)), id_(std::exchange(other.id_, 0)) {}

// The step held so far runs before the new one is taken over. To keep its effect, dismiss it
// before assigning.
UndoStep& UndoStep::operator=(UndoStep&& other) noexcept {
    if (this != &other) {
        run();
        list_ = std::exchange(other.list_, nullptr);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void UndoStep::run() { run({}); }

void UndoStep::run(const std::function<void()>& instead) {
    if (id_ == 0) return;
    // The id is cleared before anything runs, so a second call, even one made from inside the
    // step, returns at once.
    const std::uint64_t id = std::exchange(id_, 0);
    UndoList& list = *list_;
    std::function<void()> step;
    {
        std::lock_guard lock(list.mutex_);
        auto found = list.entries_.find(id);
        // Once the clean-up has begun, the steps are its own: it runs this one (or ran it).
        if (found == list.entries_.end() || list.begun_) return;
        step = found->second.step;  // stays listed while it runs, for a clean-up that cannot wait
        // Counted so that clean_up first waits for this step to end instead of running it a second
        // time beside its owner.
        ++list.owners_busy_;
    }
    if (instead) {
        instead();
    } else {
        step();
    }
    {
        std::lock_guard lock(list.mutex_);
        list.entries_.erase(id);
        --list.owners_busy_;
    }
    list.settled_.notify_all();
}

// Takes the step off the list without running it. Once clean_up has taken the entries, the erase
// finds nothing and the step still runs.
void UndoStep::dismiss() {
    if (id_ == 0) return;
    std::lock_guard lock(list_->mutex_);
    list_->entries_.erase(std::exchange(id_, 0));
}

UndoSlot::UndoSlot(UndoSlot&& other) noexcept
    : list_(other.list_), stage_(other.stage_), held_(std::exchange(other.held_, false)) {}

UndoSlot::~UndoSlot() {
    if (!held_) return;
    {
        std::lock_guard lock(list_->mutex_);
        --list_->slots_open_;
    }
    list_->settled_.notify_all();
}

// Works after the clean-up has begun too. The entry goes in and the slot closes under one lock, so
// clean_up never sees the slot closed with its step still unlisted.
UndoStep UndoSlot::commit(std::function<void()> step) {
    std::uint64_t id = 0;
    {
        std::lock_guard lock(list_->mutex_);
        id = list_->next_id_++;
        list_->entries_.emplace(id, UndoList::Entry{stage_, std::move(step)});
        if (std::exchange(held_, false)) --list_->slots_open_;
    }
    list_->settled_.notify_all();
    return UndoStep(*list_, id);
}

std::optional<UndoSlot> UndoList::reserve(UndoStage stage) {
    std::lock_guard lock(mutex_);
    // Checked under the lock that guards the count: a slot is either counted before the clean-up
    // begins or refused.
    if (begun_) return std::nullopt;
    ++slots_open_;
    return UndoSlot(*this, stage);
}

// Newest first, then the EndProcesses steps moved ahead of the rest, keeping that order.
std::vector<UndoList::Entry> UndoList::take_steps() {
    std::vector<Entry> steps;
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) steps.push_back(std::move(it->second));
    entries_.clear();
    // With steps 1 and 3 in EndProcesses and 2 in another stage, the order becomes 3, 1, 2.
    std::stable_partition(steps.begin(), steps.end(),
                          [](const Entry& entry) { return entry.stage == UndoStage::EndProcesses; });
    return steps;
}

void UndoList::clean_up() {
    std::unique_lock lock(mutex_);
    if (begun_) return;
    begun_ = true;
    const auto start = std::chrono::steady_clock::now();
    // When this wait runs out, a step its owner is still running is taken as well, and so may run
    // twice.
    settled_.wait_until(lock, start + waits_.owners, [&] { return slots_open_ == 0 && owners_busy_ == 0; });
    // In rounds: a making still open commits its step later, and that step runs too.
    while (true) {
        std::vector<Entry> steps = take_steps();
        if (steps.empty()) {
            if (slots_open_ == 0) return;
            // Measured from the same start as the first wait, so the two limits overlap rather
            // than add up.
            const bool more = settled_.wait_until(lock, start + waits_.makings,
                                                  [&] { return slots_open_ == 0 || !entries_.empty(); });
            if (!more) return;
            continue;
        }
        // Unlocked so that open slots can commit while the steps run; the next round picks those
        // up.
        lock.unlock();
        for (const Entry& entry : steps) entry.step();
        lock.lock();
    }
}

bool UndoList::begun() const {
    std::lock_guard lock(mutex_);
    return begun_;
}

UndoList& process_undo_list() {
    // Never destroyed, so it can still be used while the process is ending.
    static auto* list = new UndoList;
    return *list;
}

std::optional<UndoSlot> reserve_undo(UndoStage stage) { return process_undo_list().reserve(stage); }

void run_undo_steps() { process_undo_list().clean_up(); }

bool undo_begun() { return process_undo_list().begun(); }

}  // namespace caserun::platform
