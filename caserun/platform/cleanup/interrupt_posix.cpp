// POSIX interrupts: the three signals are blocked in every thread and taken by one thread that
// waits for them with sigwait, so that the clean-up runs as ordinary code, not in a handler.
#include "caserun/platform/cleanup/interrupt.hpp"

#include <initializer_list>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace caserun::platform {

namespace {

sigset_t handled;

void* wait_for_interrupt(void*) {
    // Named by itself: naming another thread goes through a file under /proc, three system calls
    // on the start-up path of every run.
    ::pthread_setname_np(::pthread_self(), "interrupt");
    int sig = 0;
    while (::sigwait(&handled, &sig) != 0) {
    }
    run_interrupt_cleanup();

    // The default action of the same signal ends the process, so that its parent sees it killed
    // by that signal (a shell reports 130 for SIGINT, 143 for SIGTERM). The signal is raised while
    // still blocked in this thread and is delivered when the thread unblocks it.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(sig, &fallback, nullptr);
    ::raise(sig);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::_exit(128 + sig);
}

}  // namespace

void install_interrupt_handling() {
    static const bool installed = [] {
        sigemptyset(&handled);
        bool any = false;
        for (int sig : {SIGHUP, SIGINT, SIGTERM}) {
            struct sigaction current {};
            if (::sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
            sigaddset(&handled, sig);
            any = true;
        }
        if (!any) return false;
        // Threads inherit the mask of the thread that starts them, so every later thread blocks
        // the signals too. The dispositions stay as they were: a child, which spawn gives an
        // empty mask, is interrupted as it would be without us.
        sigset_t previous;
        if (::pthread_sigmask(SIG_BLOCK, &handled, &previous) != 0) return false;
        pthread_t thread;
        pthread_attr_t attr;
        ::pthread_attr_init(&attr);
        ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        const int started = ::pthread_create(&thread, &attr, wait_for_interrupt, nullptr);
        ::pthread_attr_destroy(&attr);
        if (started != 0) {
            // Without the waiting thread, blocked signals would never end the process.
            ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
            return false;
        }
        return true;
    }();
    (void)installed;
}

}  // namespace caserun::platform
