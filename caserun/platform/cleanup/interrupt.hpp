// Interrupts of a run (SIGINT, SIGTERM and SIGHUP on POSIX; Ctrl-C, Ctrl-Break and closing the
// console on Windows): the clean-up the process does before it ends the way the interrupt asks.
#pragma once

namespace caserun::platform {

// Starts handling interrupts. From then on the first one runs the clean-up (run_interrupt_cleanup)
// and then ends the process as the interrupt would have ended it without any handling: on POSIX
// by the same signal with its default action, on Windows through the default console handler.
// A signal that is ignored when this is called (nohup, a shell's background job) stays ignored.
// POSIX: call on the main thread before any other thread exists, since every thread must block
// the three signals for the one thread that waits for them. Later calls do nothing.
void install_interrupt_handling();

// The clean-up of an interrupt: the undo list's steps (platform/cleanup/undo.hpp), which end every
// child process tree first and refuse later starts. Runs once per process; a call while it runs
// waits for it, a later call returns at once. The interrupt handling calls it; tests may call it
// directly.
void run_interrupt_cleanup();

// For a process about to end on its own account: when an interrupt's clean-up has begun, never
// returns, so that the interrupt ends the process once its clean-up is done (and with its own
// status), instead of an exit that cuts the clean-up short. Otherwise returns at once.
void wait_if_interrupted();

}  // namespace caserun::platform
