// Recording the failures of non-fatal checks, and merging them into the case's ending.
#include "caserun/expectations.hpp"

#include <utility>


namespace caserun {
namespace {

// A plain pointer, trivially destructible on purpose, as the capture target is: a thread_local
// with a destructor makes the MinGW runtime register a per-thread clean-up that can deadlock the
// process while it exits.
thread_local FailureRecord* t_record = nullptr;

FailureAt merged(std::vector<FailureAt> failures) {
    FailureAt result = std::move(failures.front());
    for (std::size_t i = 1; i < failures.size(); ++i) {
        result.message += "\n\nat ";
        result.message += failures[i].location;
        result.message += ":\n";
        result.message += failures[i].message;
    }
    return result;
}

}  // namespace

void FailureRecord::add(FailureAt failure) {
    std::lock_guard lock(mutex_);
    failures_.push_back(std::move(failure));
}

std::vector<FailureAt> FailureRecord::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(failures_, {});
}

bool FailureRecord::any() const {
    std::lock_guard lock(mutex_);
    return !failures_.empty();
}

std::shared_ptr<FailureRecord> current_failure_record() { return t_record ? t_record->shared_from_this() : nullptr; }

void set_current_failure_record(const std::shared_ptr<FailureRecord>& record) { t_record = record.get(); }

bool try_record(FailureAt failure) {
    if (t_record == nullptr) return false;
    t_record->add(std::move(failure));
    return true;
}

FailureAt after_recorded(FailureAt ending) {
    if (t_record == nullptr || !t_record->owned_by_calling_thread()) return ending;
    std::vector<FailureAt> failures = t_record->take();
    if (failures.empty()) return ending;
    failures.push_back(std::move(ending));
    return merged(std::move(failures));
}

std::optional<FailureAt> recorded_ending() {
    if (t_record == nullptr || !t_record->owned_by_calling_thread()) return std::nullopt;
    std::vector<FailureAt> failures = t_record->take();
    if (failures.empty()) return std::nullopt;
    return merged(std::move(failures));
}

}  // namespace caserun
