// What a crash undoes, on POSIX: a handler of the fatal signals removes the listed files, then
// hands the signal on.
#include "caserun/platform/cleanup/crash.hpp"

#include <cerrno>

#include <signal.h>
#include <unistd.h>

#include "caserun/platform/cleanup/native/crash_list.hpp"

namespace caserun::platform {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
struct sigaction before[sizeof kSignals / sizeof kSignals[0]];

void unlink_listed(const char* path) { (void)::unlink(path); }

void on_crash(int sig, siginfo_t* info, void*) {
    const int saved_errno = errno;
    native::remove_listed(unlink_listed);
    // The handler that was there before takes over, else the default action (an ignored fault
    // would only come again).
    for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
        if (kSignals[i] != sig) continue;
        struct sigaction next = before[i];
        if (!(next.sa_flags & SA_SIGINFO) && next.sa_handler == SIG_IGN) {
            next.sa_handler = SIG_DFL;
            next.sa_flags = 0;
        }
        ::sigaction(sig, &next, nullptr);
    }
    // A fault comes again when the instruction that made it runs again, as this handler returns.
    // A signal that was sent (abort, raise, kill) is sent once more; blocked while the handler
    // runs, it arrives as it returns.
    if (!info || info->si_code <= 0) ::raise(sig);
    errno = saved_errno;
}

}  // namespace

void remove_crash_files() { native::remove_listed(unlink_listed); }

void native::install_crash_handlers() {
    for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
        struct sigaction action {};
        action.sa_sigaction = on_crash;
        // SA_ONSTACK: a thread with a stack of its own for signals may still remove the files after
        // its own stack ran out.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(kSignals[i], &action, &before[i]);
    }
}

}  // namespace caserun::platform
