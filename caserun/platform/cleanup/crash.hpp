// What a crash undoes: temporary files, the one kind of clean-up that is safe while a process
// dies of a fault. Everything else (process trees, homes, variables) stays for the interrupt's
// clean-up (interrupt.hpp), which a crash does not run.
#pragma once

#include <string>
#include <string_view>

#include "caserun/platform/cleanup/undo.hpp"

namespace caserun::platform {

// A file listed for removal should the process crash: on POSIX a fatal signal (SIGSEGV, SIGBUS,
// SIGILL, SIGFPE, SIGABRT), on Windows an exception nothing handles, or an abort. The crash's
// handler removes every listed file, then lets the process end as it would have ended without
// it: by the same signal, through the handler that was there before or else the default action,
// so that the exit status (139, 134, ...) stays. The first listing installs the handlers.
// At most 16 files are listed at once, each by a path of fewer than 4096 bytes; a file beyond
// that is not listed (an interrupt still removes it). Move-only; ending it takes the file off.
class CrashRemoval {
public:
    CrashRemoval() = default;
    explicit CrashRemoval(std::string_view path);
    CrashRemoval(CrashRemoval&& other) noexcept;
    CrashRemoval& operator=(CrashRemoval&& other) noexcept;
    CrashRemoval(const CrashRemoval&) = delete;
    CrashRemoval& operator=(const CrashRemoval&) = delete;
    ~CrashRemoval();

    bool listed() const { return slot_ >= 0; }

private:
    int slot_ = -1;
};

// Removes every listed file now, as a crash would: for a process about to end abruptly on its
// own account (an uncatchable failure), which runs no clean-up either.
void remove_crash_files();

// The undo step of a temporary file made in `slot`: it removes the file, and, for as long as the
// step is on the list, a crash removes it too (CrashRemoval).
UndoStep commit_temp_file_removal(UndoSlot& slot, std::string path);

}  // namespace caserun::platform
