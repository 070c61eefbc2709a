// What a crash undoes: the files listed while their owners live, the same on every platform.
#include "caserun/platform/cleanup/crash.hpp"

#include <memory>
#include <utility>

#include "caserun/platform/cleanup/native/crash_list.hpp"
#include "caserun/platform/files/files.hpp"

namespace caserun::platform {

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
