// Lists of things to undo: what a process made that an interrupt must take away again (process
// trees to end, folders and files to remove, variables to put back), and the process's one list.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace caserun::platform {

class UndoList;

// When a step runs in a clean-up: every EndProcesses step first (nothing a child might still
// write may land in a folder being removed), then the Restore steps, newest first.
enum class UndoStage { EndProcesses, Restore };

// One step on a list. Move-only. Destroying it runs the step, as run() does.
class UndoStep {
public:
    UndoStep() = default;
    UndoStep(UndoStep&& other) noexcept;
    UndoStep& operator=(UndoStep&& other) noexcept;
    UndoStep(const UndoStep&) = delete;
    UndoStep& operator=(const UndoStep&) = delete;
    ~UndoStep() { run(); }

    // Runs the step now, on this thread, and takes it off the list; nothing when it ran or was
    // dismissed already, or when the list's clean-up has begun (the step is then the clean-up's
    // to run). A clean-up that begins while the step runs waits for it (UndoWaits::owners), then
    // runs it itself: a step must be harmless when it runs twice, even at the same time.
    void run();
    // The same, with the owner's own way of undoing the same thing (one that reports its errors,
    // or a rename that puts a temporary file into place) in place of the listed step.
    void run(const std::function<void()>& instead);
    // Takes the step off the list without running it: what it would undo is gone or handed on.
    void dismiss();
    explicit operator bool() const { return id_ != 0; }

private:
    friend class UndoSlot;
    UndoStep(UndoList& list, std::uint64_t id) : list_(&list), id_(id) {}
    UndoList* list_ = nullptr;
    std::uint64_t id_ = 0;
};

// A place on a list, taken before making what its step will undo, so that a clean-up that
// begins meanwhile waits for the making and then finds the step. Move-only; a slot given up
// unused holds nothing.
class UndoSlot {
public:
    UndoSlot(UndoSlot&& other) noexcept;
    UndoSlot& operator=(UndoSlot&&) = delete;
    UndoSlot(const UndoSlot&) = delete;
    UndoSlot& operator=(const UndoSlot&) = delete;
    ~UndoSlot();

    // Puts the step that undoes what was made on the list. Call once. After the clean-up has
    // begun, the clean-up runs the step as soon as it is committed, if it still waits for makings.
    UndoStep commit(std::function<void()> step);

private:
    friend class UndoList;
    UndoSlot(UndoList& list, UndoStage stage) : list_(&list), stage_(stage) {}
    UndoList* list_;
    UndoStage stage_;
    bool held_ = true;
};

// How long a clean-up waits before it goes on without them: for steps their owners are running
// (then it runs them itself), and, counted from its start too, for makings (slots taken, their
// steps not yet committed; one never committed by then is left to its owner). Short, so that an
// interrupt ends the process within a second.
struct UndoWaits {
    std::chrono::milliseconds owners{300};
    std::chrono::milliseconds makings{900};
};

// A list of steps. Safe from any thread; its lock is never held while a step runs, so a step may
// use the list itself. It must outlive its slots and steps.
class UndoList {
public:
    explicit UndoList(UndoWaits waits = {}) : waits_(waits) {}
    UndoList(const UndoList&) = delete;
    UndoList& operator=(const UndoList&) = delete;

    // A slot for one step, or nothing once the clean-up has begun: then nothing may be made.
    // Making between this call and commit must not block (an open that could wait is not
    // allowed), since the clean-up waits for it.
    std::optional<UndoSlot> reserve(UndoStage stage = UndoStage::Restore);

    // The clean-up: refuses every later slot; waits for makings and for steps their owners are
    // running (UndoWaits::owners); runs every step on the list in stage order; then, while
    // makings are still open (up to UndoWaits::makings from its start), runs each step as it is
    // committed. Runs once; a later call returns at once.
    void clean_up();

    // True once the clean-up has begun.
    bool begun() const;

private:
    friend class UndoStep;
    friend class UndoSlot;
    struct Entry {
        UndoStage stage;
        std::function<void()> step;
    };
    std::vector<Entry> take_steps();

    const UndoWaits waits_;
    mutable std::mutex mutex_;
    std::condition_variable settled_;
    std::map<std::uint64_t, Entry> entries_;  // by id, which grows with every commit
    std::uint64_t next_id_ = 1;
    int slots_open_ = 0;   // reserved, not yet committed or given up
    int owners_busy_ = 0;  // steps their owners are running
    bool begun_ = false;
};

// The process's one list, the one an interrupt's clean-up runs (interrupt.hpp). Never destroyed:
// an interrupt may come while the process is already ending.
UndoList& process_undo_list();

// The same as process_undo_list().reserve(stage), .clean_up() and .begun().
std::optional<UndoSlot> reserve_undo(UndoStage stage = UndoStage::Restore);
void run_undo_steps();
bool undo_begun();

}  // namespace caserun::platform
