// The terminal's foreground around a child's run. A child in a process group of its own may make
// its group the foreground of the controlling terminal (tcsetpgrp, as an interactive program
// does); from then on the terminal's Ctrl-C reaches its group alone, never this process.
#pragma once

#include "caserun/platform/process/process.hpp"

namespace caserun::platform {

// Made just before a child starts, consulted once its run is over. Windows has no such thing: a
// console's Ctrl-C reaches every process attached to it, and the watch does nothing. Move-only.
class ForegroundWatch {
public:
    // Notes whether this process's group holds the foreground of the controlling terminal; no
    // terminal, or another group in front (a job in the background): nothing to watch.
    static ForegroundWatch before_child();

    // After the child's run, its tree ended: when this process's group held the foreground and a
    // group now in its place has no process left (the child's), the foreground is taken back, so
    // that the next Ctrl-C reaches this process again. When the child was moreover ended by
    // SIGINT, that was the terminal's Ctrl-C, meant for the run: this process is interrupted as
    // the Ctrl-C would have interrupted it (the interrupt's clean-up, then the end by SIGINT; the
    // call does not return), unless it ignores SIGINT. Otherwise returns.
    void after_child(const ExitStatus& status);

    ForegroundWatch(ForegroundWatch&& other) noexcept;
    ForegroundWatch& operator=(ForegroundWatch&&) = delete;
    ForegroundWatch(const ForegroundWatch&) = delete;
    ForegroundWatch& operator=(const ForegroundWatch&) = delete;
    ~ForegroundWatch();

private:
    ForegroundWatch() = default;
    int terminal_ = -1;  // the controlling terminal, open (POSIX); -1: nothing to watch
};

}  // namespace caserun::platform
