// The way new entries get into a folder tree while its owner fills it, closed for good when the
// tree's removal begins: closing waits for the entry being made, and no entry is made after it.
// A removal that closes the gate first therefore finds every entry the tree will ever hold, and
// removes it whole, even while the owner is still at work in it.
#pragma once

#include <mutex>
#include <optional>

namespace caserun::platform {

class EntryGate {
public:
    // Held while entries are made: the gate does not close meanwhile.
    using Pass = std::unique_lock<std::mutex>;

    EntryGate() = default;
    EntryGate(const EntryGate&) = delete;
    EntryGate& operator=(const EntryGate&) = delete;

    // A pass for making entries, or nothing once the gate is closed. What is made under a pass
    // must not wait long (a creation, a short write), since a removal waits for it.
    std::optional<Pass> enter() {
        Pass pass(mutex_);
        if (closed_) return std::nullopt;
        return pass;
    }

    // Closes the gate for good, once no pass is held.
    void close() {
        const std::lock_guard lock(mutex_);
        closed_ = true;
    }

private:
    std::mutex mutex_;
    bool closed_ = false;
};

}  // namespace caserun::platform
