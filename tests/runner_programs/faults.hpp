// What the crashing test programs share: faults the compiler can neither see nor remove, an
// uncatchable failure, and (Windows) an end by the exception's code without Wine's debugger.
#pragma once

#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#endif

namespace faults {

// Through volatile values, so that the compiler neither sees nor removes the fault.
inline int* volatile nowhere = nullptr;
inline volatile int zero = 0;

inline void throw_failure() { throw std::runtime_error("failure while failing"); }

// An exception leaving a noexcept function cannot be caught: the process must end.
inline void ends_uncatchably() noexcept {
    void (*volatile thrower)() = throw_failure;
    thrower();
}

// An exception nothing handles ends the process with its code, as on Windows, but without the
// debugger Wine starts for it and waits for. Installed first, this filter is the one the
// runner's hands the exception on to. Nothing elsewhere.
inline void end_by_exception_code() {
#ifdef _WIN32
    ::SetUnhandledExceptionFilter([](EXCEPTION_POINTERS* info) -> LONG {
        ::TerminateProcess(::GetCurrentProcess(), info->ExceptionRecord->ExceptionCode);
        return EXCEPTION_EXECUTE_HANDLER;
    });
#endif
}

}  // namespace faults
