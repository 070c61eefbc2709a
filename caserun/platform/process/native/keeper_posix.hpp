// A tool run's keeper (POSIX): the small process between this process and the tool, the child
// subreaper of that run's tree alone. What it is given before it is forked, what it says on its
// socket, and how long an end may take.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

// Whether the keeper and the tool are started by fork rather than vfork: a sanitizer's runtime
// does not expect the child of a vfork to run instrumented code in the parent's memory.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CASERUN_SPAWN_BY_FORK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CASERUN_SPAWN_BY_FORK 1
#endif
#endif
#ifndef CASERUN_SPAWN_BY_FORK
#define CASERUN_SPAWN_BY_FORK 0
#endif

namespace caserun::platform::native {

// How long the processes of a tree have, once asked to end (SIGTERM), before they are killed: long
// enough for a program built on this library to end its own trees and remove its homes, short
// enough for an interrupt to end within a second.
constexpr std::chrono::milliseconds kTermGrace{400};
// How long ending a tree may take in all: a process the system cannot end (stuck in the kernel) is
// let go after that, rather than holding up the run or an interrupt.
constexpr std::chrono::milliseconds kEndBudget{2000};

// What the tool's own process does between its start and its program, all prepared before it is
// asked for: the keeper and the tool only make system calls, allocate nothing and take no lock.
struct ToolPlan {
    const char* program;
    char** argv;
    char** envp;
    int in, out, err;         // its standard streams (this process's ends, sent with the start)
    const char* working_dir;  // the folder it starts in; null: this process's own
};

// The pages a keeper maps once it must look at processes (an end with some left): where they are,
// noted for whoever outlives the keeper (its thread, after a vfork), which unmaps them should the
// keeper die before it could. The keeper clears the note before it unmaps them itself.
constexpr std::size_t kScratchSize = 1 << 16;  // what it reads from /proc
constexpr pid_t kPidLimit = 1 << 22;           // one byte per pid for an end (64-bit Linux's limit)

struct KeeperPages {
    void* address = nullptr;
    std::size_t size = 0;
};

struct KeeperPlan {
    int socket;          // the keeper's end of its socket, above the standard three
    pid_t parent;        // this process
    bool full_scan;      // find the keeper's children by reading every process (see tree_posix.hpp)
    KeeperPages* pages;  // the note of its pages
};

// A keeper serves one run at a time, as many runs as it is asked for, one after the other: it takes
// the next only once the last one's tree is wholly reaped (it said Empty), so that every process
// it holds is that run's. Each run begins with this process's message kStartRequest (a
// StartRequest), which carries four descriptors (SCM_RIGHTS): the writing end of a report pipe,
// then the tool's standard input, output and error. The tool's own process takes the message
// (the keeper never holds them), writes its pid on the report pipe (an int32_t); should its
// program not start, the errno follows (an int32_t); the exec closes it. So this process goes on
// as soon as the program runs, whenever the keeper gets to run. A pipe that ends without a pid:
// the keeper could not start the tool, and says why (StartFailed). The plan is read where the
// pointer says: in the memory the keeper shares with this process (a vfork), or in its copy of
// it (a fork made while the plan was there, for that run alone).
constexpr char kStartRequest = 'S';

struct StartRequest {
    char what = kStartRequest;
    const ToolPlan* plan = nullptr;
    bool full_scan = false;  // for this run's end (see KeeperPlan)
};

// What the keeper says, one message per datagram: StartFailed should it not start the tool at all;
// Exited once the tool has exited (its raw wait status); after each end request, one StillRunning
// per process it could not end, then Ended with how many it ended. Once the tool has exited and
// nothing of its tree is left, Empty: the keeper then waits for the next start, says nothing
// until it has one, and ignores whatever else comes meanwhile (an end asked for too late).
// ExitedLast is Exited and Empty at once, when the tool's tree was empty as it exited, outside an
// end (an end's Exited comes before its Ended).
enum class KeeperSays : std::uint32_t { StartFailed, Exited, StillRunning, Ended, Empty, ExitedLast };

struct KeeperMessage {
    KeeperSays what;
    std::int32_t value;   // StartFailed: errno; Exited, ExitedLast: the raw status; StillRunning: the pid
    std::uint64_t count;  // Ended: how many processes it ended
};

// What this process writes to the keeper during a run: one byte, asking it to end the tree now.
// The socket's hangup asks the same and then lets the keeper exit, and so does this process's
// death (the keeper's parent-death signal); between runs either makes it exit.
constexpr char kEndRequest = 'E';

// The keeper's whole life: makes itself the subreaper, then for each start it is asked for starts
// the tool, reports its exit, ends the tree when asked, and says once the tool has exited and
// nothing of its tree is left; it exits when let go or when this process dies. It runs in the child of a vfork from a thread of its own that stays suspended
// until the keeper exits (Linux: its stack and thread-local data are the keeper's alone), or in the
// child of a fork: either way beside other threads of this process that may hold any lock, so it
// makes system calls only, and writes no memory but its own stack, the note of its pages and the
// pages it maps.
[[noreturn]] void run_keeper(const KeeperPlan& plan);

}  // namespace caserun::platform::native
