// Child processes with three new pipes, their exit status, and the pipe ends the caller holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "caserun/platform/error/result.hpp"
#include "caserun/platform/process/command.hpp"
#include "caserun/platform/process/exit_status.hpp"
#include "caserun/platform/cleanup/undo.hpp"
#include "caserun/platform/system/owned_handle.hpp"

namespace caserun::platform {

// One end of a pipe the caller holds. Move-only; closes on destruction.
class PipeEnd {
public:
    PipeEnd() = default;
    explicit PipeEnd(OwnedHandle end) : end_(std::move(end)) {}

    bool is_open() const { return end_.is_open(); }
    // The descriptor or HANDLE, for the platform's own back ends.
    std::intptr_t native_handle() const { return end_.get(); }
    // Reads up to buffer.size() bytes; 0 means end of file. Retries on interruption.
    Result<std::size_t> read(std::span<char> buffer);
    // Writes the whole text, repeating partial writes. A reader that went away gives BrokenPipe,
    // never a signal.
    Result<void> write_all(std::string_view bytes);
    void close() { end_.reset(); }

private:
    OwnedHandle end_;
};

// What ending a process tree came to: how many of its processes it ended, and the ids of those
// it could not (still running when its bound ran out).
struct TreeEnd {
    std::size_t ended = 0;
    std::vector<std::uint64_t> still_running;
};

namespace native {
struct StartedProcess;
}

// A started child and the caller's ends of its three pipes. Move-only. The child must be waited
// for; destroying a Child that was not waited for ends its tree and waits for it, a few seconds
// at most.
class Child {
public:
    Child() = default;
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    PipeEnd stdin_pipe;
    PipeEnd stdout_pipe;
    PipeEnd stderr_pipe;

    // Waits without a time limit; retries on interruption. Once waited for, the child is gone.
    Result<ExitStatus> wait();
    // The status when the child has exited (and is then gone, as after wait), else nothing.
    Result<std::optional<ExitStatus>> try_wait();
    // The pid (POSIX) or process HANDLE (Windows), for the platform's own back ends; -1 once
    // waited for.
    std::intptr_t native_handle() const { return process_.is_open() ? process_.get() : pid_; }
    // The tree's id (POSIX: the bookkeeping of its keeper) or job HANDLE, for the platform's own
    // back ends; -1 when there is none.
    std::intptr_t tree_handle() const { return tree_; }

    // Ends the child, when it has not been waited for, and every process it started that is still
    // running, including those that left its process group or session, and reaps them; the child
    // itself must still be waited for. Bounded (a process the system cannot end is let go after a
    // few seconds); harmless when they have all ended. Returns how many processes were ended
    // (after the child was waited for: what it left running) and which could not be.
    // Destroying a Child does this too.
    //
    // POSIX: each tree has a keeper of its own, a small process between this process and the
    // child that starts the child and is the child subreaper of that tree alone (Linux): a process
    // of the tree whose parent ended is re-parented to the keeper, whatever its group or session,
    // so the tree is exactly the keeper's descendants, told apart by lineage alone however many
    // trees run at once. This process itself is no subreaper: orphans of its other children go
    // where they always went, and no process the keeper did not start is signalled or reaped. The
    // keeper asks each of its processes to end (SIGTERM), kills them (SIGKILL) after a short
    // grace, and reaps them until it has no child left; a process is gone only once it is reaped
    // (one whose main thread alone has exited still runs). It counts those it found running, not
    // ending by themselves, the child excepted. It ends the tree too when this process lets go of
    // it or dies (its parent-death signal), and the child gets SIGKILL should its keeper die. Once
    // the child has exited and nothing of its tree is left, the keeper says so and exits, and
    // ending the tree looks nothing up. On Linux the keeper is the child of a vfork from a thread
    // of its own, which stays suspended until the keeper exits: starting it copies nothing of this
    // process; once the tree is wholly reaped it waits for the next start of any thread, so
    // that a run starts no thread and no keeper. Elsewhere, and under a sanitizer, it is the
    // child of a fork, one per tree. Without
    // PR_SET_CHILD_SUBREAPER (a POSIX system other than Linux) the keeper adopts nothing: the end
    // reaches the child's process group while the child is not reaped, and no process that left
    // that group or outlived the child; those are not counted either.
    // Windows: the job allows no breakaway and ends its processes when its last handle closes, so
    // a process that dies takes its trees along.
    TreeEnd end_tree();

private:
    friend Result<Child> spawn(const Command& command);
    explicit Child(native::StartedProcess&& started);
    void forget_tree();
    // The process id until the child is waited for, -1 after.
    std::intptr_t pid_ = -1;
    // Windows: the process HANDLE until the child is waited for. POSIX: none, since the keeper
    // waits for the child and a pid is nothing to close.
    OwnedHandle process_;
    // The tree's id (POSIX), or a job HANDLE; -1 when there is none. Not an OwnedHandle: letting
    // go of a tree is native::release_tree (forget_tree), which on POSIX is more than a close.
    std::intptr_t tree_ = -1;
    UndoStep tree_undo_;  // ends the tree if an interrupt comes first
};

// Starts the command's program with all three standard streams on new pipes; its stdin_bytes are
// the caller's to write (run_command does). Only this child inherits the pipe ends, and nothing
// else of the process: every other descriptor is closed in the child (POSIX), or only the three
// ends are passed in an explicit handle list (Windows), so a child started at the same moment
// elsewhere in the process never holds them, nor a descriptor the process itself inherited. The child shares
// the caller's console and inherits its current directory. It starts a process tree of its own: a
// new process group led by the child, under a keeper of its own (POSIX, see Child::end_tree), or
// a new job object the child is put in before it runs its first instruction (Windows), so that
// the tree can be ended as a whole and a child that signals its own group reaches only its own
// tree. POSIX: the first start puts back SIGCHLD's default when the process was started with it
// ignored (children could not be waited for), as it ignores SIGPIPE (platform/native/fd_posix.hpp).
//
// Program resolution: a program naming a file by path is used unchanged (on Windows ".exe" is
// appended when the path lacks it and the file with it exists); a bare name is searched in the
// child's PATH when the changes set it, else the caller's own; found nowhere gives
// Error { kind: NotFound, message: "program not found" }.
//
// Working folder: with the command's working_dir set, the child starts there instead, and a
// program found by a relative path is made absolute first, from the caller's current directory:
// the folder the child starts in never changes which program runs.
// Errors: InvalidInput "nul byte found in provided data" for a NUL in the program, an argument,
// a variable name, a value or the working_dir; InvalidInput "program path has no file name" for
// an empty program or one ending in a separator; Interrupted once an interrupt's clean-up has begun (its undo
// steps end every live tree, platform/cleanup/undo.hpp); otherwise the OS error of the start
// (a working_dir that cannot be entered gives the error of entering it).
Result<Child> spawn(const Command& command);

// The check spawn makes before anything else: the two InvalidInput errors above, or success.
Result<void> check_command(const Command& command);

}  // namespace caserun::platform
