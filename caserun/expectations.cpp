// Recording the failures of non-fatal checks, and merging them into the case's ending.
#include "caserun/expectations.hpp"

#include <utility>

namespace caserun {
namespace {

// A plain pointer, trivially destructible on purpose, as the capture target is: a thread_local
// with a destructor makes the MinGW runtime register a per-thread clean-up that can deadlock the
// process while it exits.
thread_local FailureRecord* t_record = nullptr;

}  // namespace

void FailureRecord::add(CaseFailure failure) {
    std::lock_guard lock(mutex_);
    failures_.push_back(std::move(failure));
}

std::vector<CaseFailure> FailureRecord::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(failures_, {});
}

bool FailureRecord::any() const {
    std::lock_guard lock(mutex_);
    return !failures_.empty();
}

std::shared_ptr<FailureRecord> current_failure_record() { return t_record ? t_record->shared_from_this() : nullptr; }

void set_current_failure_record(const std::shared_ptr<FailureRecord>& record) { t_record = record.get(); }

bool try_record(CaseFailure failure) {
    if (t_record == nullptr) return false;
    t_record->add(std::move(failure));
    return true;
}

std::vector<CaseFailure> take_recorded_failures() {
    if (t_record == nullptr || !t_record->owned_by_calling_thread()) return {};
    return t_record->take();
}

std::string merged_message(const std::vector<CaseFailure>& failures) {
    std::string message(failures.front().message);
    for (std::size_t i = 1; i < failures.size(); ++i) {
        message += "\n\nat ";
        message += failures[i].location;
        message += ":\n";
        message += failures[i].message;
    }
    return message;
}

}  // namespace caserun
