// Windows interrupts: a console control handler, which the system already calls on a thread of
// its own, runs the clean-up and then leaves the event to the default handler.
#include "caserun/platform/cleanup/interrupt.hpp"

#include "caserun/platform/native/win32.hpp"

namespace caserun::platform {

namespace {

BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        run_interrupt_cleanup();
        break;
    default:
        break;
    }
    // Not handled: the next handler, the system's default one, ends the process with the exit
    // code of the event (STATUS_CONTROL_C_EXIT).
    return FALSE;
}

}  // namespace

void install_interrupt_handling() {
    static const bool installed = ::SetConsoleCtrlHandler(on_console_event, TRUE) != 0;
    (void)installed;
}

}  // namespace caserun::platform
