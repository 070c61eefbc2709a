// Signal dispositions the POSIX back end sets for the process's own sake, and gives back to its
// children.
#include "caserun/platform/native/signals_posix.hpp"

#include <signal.h>

namespace caserun::platform::posix {

void ignore_sigxfsz() {
    static const bool done = [] {
        struct sigaction current {};
        if (::sigaction(SIGXFSZ, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return false;
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        return ::sigaction(SIGXFSZ, &ignore, nullptr) == 0;
    }();
    (void)done;
}

void restore_child_dispositions() {
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction action {};
        if (::sigaction(sig, nullptr, &action) != 0) continue;
        const bool ours = sig == SIGPIPE || sig == SIGXFSZ;
        if (!ours && (action.sa_handler == SIG_DFL || action.sa_handler == SIG_IGN)) continue;
        action.sa_handler = SIG_DFL;
        action.sa_flags = 0;
        ::sigaction(sig, &action, nullptr);
    }
}

}  // namespace caserun::platform::posix
