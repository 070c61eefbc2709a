// The process's one list of things to undo when an interrupt ends it: process trees to end,
// folders and files to remove, variables to put back.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace caserun::platform {

// When a step runs in the interrupt's clean-up: every EndProcesses step first (nothing a child
// might still write may land in a folder being removed), then the Restore steps, newest first.
enum class UndoStage { EndProcesses, Restore };

// One registered step. Move-only. Destroying it runs the step, as run() does.
class UndoStep {
public:
    UndoStep() = default;
    UndoStep(UndoStep&& other) noexcept;
    UndoStep& operator=(UndoStep&& other) noexcept;
    UndoStep(const UndoStep&) = delete;
    UndoStep& operator=(const UndoStep&) = delete;
    ~UndoStep() { run(); }

    // Runs the step now, on this thread, unless it ran or was dismissed already, or the clean-up
    // has begun (the step is then the clean-up's to run); then forgets it. A clean-up that begins
    // while the step runs waits a second for it, then runs it itself: a step must be harmless when
    // it is run twice.
    void run();
    // The same, with the owner's own way of undoing the same thing (one that reports its errors,
    // or a rename that puts a temporary file into place) in place of the registered step.
    void run(const std::function<void()>& instead);
    // Forgets the step without running it: what it would undo is gone or was handed on.
    void dismiss();
    explicit operator bool() const { return id_ != 0; }

private:
    friend class UndoSlot;
    explicit UndoStep(std::uint64_t id) : id_(id) {}
    std::uint64_t id_ = 0;
};

// A place on the list, taken before making what its step will undo, so that the clean-up
// waits for the making and then finds the step. Move-only; a slot given up unused holds nothing.
class UndoSlot {
public:
    UndoSlot(UndoSlot&& other) noexcept;
    UndoSlot& operator=(UndoSlot&&) = delete;
    UndoSlot(const UndoSlot&) = delete;
    UndoSlot& operator=(const UndoSlot&) = delete;
    ~UndoSlot();

    // Puts the step that undoes what was made on the list. Call once.
    UndoStep commit(std::function<void()> step);

private:
    friend std::optional<UndoSlot> reserve_undo(UndoStage stage);
    explicit UndoSlot(UndoStage stage) : stage_(stage) {}
    UndoStage stage_;
    bool held_ = true;
};

// A slot for one step, or nothing once the clean-up has begun: then nothing may be made.
// Making between this call and commit must not block (an open that could wait is not allowed),
// since the clean-up waits for it. Safe from any thread.
std::optional<UndoSlot> reserve_undo(UndoStage stage = UndoStage::Restore);

// The clean-up: refuses every later slot, waits up to 300 ms for slots being filled and steps
// that their owners are running, then runs every step still on the list, in stage order. A slot
// still being filled then is waited for up to 900 ms from the start, and its step runs as soon as
// it is committed. Runs once; later calls return at once. The list's lock is never held while a
// step runs.
void run_undo_steps();

// True once run_undo_steps has begun.
bool undo_begun();

}  // namespace caserun::platform
