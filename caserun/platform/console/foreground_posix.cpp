// The terminal's foreground around a child's run, on POSIX: tcgetpgrp before, and after the run
// the foreground taken back from a group that has no process left.
#include "caserun/platform/console/foreground.hpp"

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "caserun/platform/cleanup/interrupt.hpp"
#include "caserun/platform/cleanup/undo.hpp"

namespace caserun::platform {

namespace {

// How long the interrupt's own thread may take to begin its clean-up.
constexpr std::chrono::seconds kInterruptStart{2};

// This process, in the background now, calls tcsetpgrp: SIGTTOU is blocked meanwhile, or it would
// stop the whole group.
bool take_foreground(int terminal) {
    sigset_t stop, previous;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTTOU);
    ::pthread_sigmask(SIG_BLOCK, &stop, &previous);
    const bool taken = ::tcsetpgrp(terminal, ::getpgrp()) == 0;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return taken;
}

// The Ctrl-C the child got, sent to this process: the interrupt handling's thread takes it and
// ends the process once its clean-up is done; this thread waits for that. Without interrupt
// handling the default action ends the process at once.
void interrupt_this_process() {
    struct sigaction current {};
    if (::sigaction(SIGINT, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
    ::kill(::getpid(), SIGINT);
    const auto give_up = std::chrono::steady_clock::now() + kInterruptStart;
    while (!undo_begun() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    wait_if_interrupted();
}

}  // namespace

ForegroundWatch ForegroundWatch::before_child() {
    ForegroundWatch watch;
    const int terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (terminal < 0) return watch;
    if (::tcgetpgrp(terminal) == ::getpgrp()) {
        watch.terminal_ = terminal;
    } else {
        ::close(terminal);
    }
    return watch;
}

void ForegroundWatch::after_child(const ExitStatus& status) {
    if (terminal_ < 0) return;
    const pid_t front = ::tcgetpgrp(terminal_);
    if (front < 0 || front == ::getpgrp()) return;
    // A group with a process left is someone's (the shell's, after a stop and bg): left alone.
    if (::kill(-front, 0) == 0 || errno != ESRCH) return;
    if (!take_foreground(terminal_)) return;
    if (status.signal && *status.signal == SIGINT) interrupt_this_process();
}

ForegroundWatch::ForegroundWatch(ForegroundWatch&& other) noexcept : terminal_(std::exchange(other.terminal_, -1)) {}

ForegroundWatch::~ForegroundWatch() {
    if (terminal_ >= 0) ::close(terminal_);
}

}  // namespace caserun::platform
