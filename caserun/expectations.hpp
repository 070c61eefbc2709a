// The failures that non-fatal checks (CASERUN_EXPECT...) record while their case goes on, and
// how the case's ending takes them in.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "caserun/case_failure.hpp"

namespace caserun {

// One case's recorded failures, in the order they happened. The runner makes one for each case
// on the case's thread, its owner; threads the case starts through spawn_thread record into it too.
class FailureRecord : public std::enable_shared_from_this<FailureRecord> {
public:
    FailureRecord() : owner_(std::this_thread::get_id()) {}
    void add(CaseFailure failure);
    std::vector<CaseFailure> take();
    // Whether failures were recorded and not yet taken.
    bool any() const;
    bool owned_by_calling_thread() const { return owner_ == std::this_thread::get_id(); }

private:
    std::thread::id owner_;
    mutable std::mutex mutex_;
    std::vector<CaseFailure> failures_;
};

// The calling thread's record, or null. As with the capture target, the caller of
// set_current_failure_record keeps the record alive while it is set (owned by a shared_ptr).
std::shared_ptr<FailureRecord> current_failure_record();
void set_current_failure_record(const std::shared_ptr<FailureRecord>& record);

// Records a failed non-fatal check with its place in the calling thread's record, and the case
// goes on. False when the thread has no record (outside a case, or a thread not started through
// spawn_thread): the check then ends at once, as a fatal check does.
bool try_record(CaseFailure failure);

// The failures recorded in the calling thread's record, taken (the record is left empty). Only
// the record's owner takes them: on another thread, and without a record, there are none.
std::vector<CaseFailure> take_recorded_failures();

// How a case that ends with `failures` (one at least, in order) reports them: as one failure at
// the first one's place, whose message holds every message in order, each after the first
// preceded by an empty line and "at <place>:". The message is answered here; the place is the
// first one's.
std::string merged_message(const std::vector<CaseFailure>& failures);

}  // namespace caserun
