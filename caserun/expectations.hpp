// The failures that non-fatal checks (CASERUN_EXPECT...) record while their case goes on, and
// how the case's ending takes them in.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <source_location>
#include <string>
#include <thread>
#include <vector>

namespace caserun {

// A failure and the place it happened ("file:line:col").
struct FailureAt {
    std::string message;
    std::string location;
};

// One case's recorded failures, in the order they happened. The runner makes one for each case
// on the case's thread, its owner; threads the case starts through spawn_thread record into it too.
class FailureRecord : public std::enable_shared_from_this<FailureRecord> {
public:
    FailureRecord() : owner_(std::this_thread::get_id()) {}
    void add(FailureAt failure);
    std::vector<FailureAt> take();
    // Whether failures were recorded and not yet taken.
    bool any() const;
    bool owned_by_calling_thread() const { return owner_ == std::this_thread::get_id(); }

private:
    std::thread::id owner_;
    mutable std::mutex mutex_;
    std::vector<FailureAt> failures_;
};

// The calling thread's record, or null. As with the capture target, the caller of
// set_current_failure_record keeps the record alive while it is set (owned by a shared_ptr).
std::shared_ptr<FailureRecord> current_failure_record();
void set_current_failure_record(const std::shared_ptr<FailureRecord>& record);

// Records a failed non-fatal check with its place in the calling thread's record, and the case
// goes on. False when the thread has no record (outside a case, or a thread not started through
// spawn_thread): the check then ends at once, as a fatal check does.
bool try_record(FailureAt failure);

// How a case ends when failures were recorded before: the report stands at the first recorded
// failure's place, and its message holds every recorded message in order, then the ending's
// own; each after the first is preceded by an empty line and "at <place>:". Only the record's
// owner merges (and empties the record): on another thread the ending is returned unchanged.
FailureAt after_recorded(FailureAt ending);

// The ending of a case that returned normally: nothing when no failure was recorded, else the
// recorded failures merged as above.
std::optional<FailureAt> recorded_ending();

}  // namespace caserun
