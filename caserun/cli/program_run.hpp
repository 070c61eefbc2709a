// Running a program in a case: what to run (Run), what it came to (RunResult), and run().
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "caserun/platform/process/chunked_bytes.hpp"
#include "caserun/platform/process/command.hpp"
#include "caserun/platform/process/exit_status.hpp"

namespace caserun {

// How long the outputs of a program that has exited may stay open, held by something it started,
// before the run gives up on them.
inline constexpr std::chrono::seconds kOutputGrace{5};

// What to run: a value, built by chaining and run as often as wanted.
//
//   caserun::Run("sort").arg("-r").stdin_text("a\nb\n").set_env("LC_ALL", "C")
//       .working_dir(folder.path()).time_limit(std::chrono::seconds(5))
class Run {
public:
    // A program named by a path (relative ones from the current folder, whatever the working
    // folder), or a bare name searched for in PATH (the run's own PATH when set_env sets it).
    explicit Run(std::string program, std::vector<std::string> args = {});
    // The run of a command built by the platform layer's own means.
    explicit Run(platform::Command command);

    Run& arg(std::string value);
    Run& args(const std::vector<std::string>& values);
    // Changes to the environment the program inherits from this process, read when it starts:
    // a later change of a name replaces an earlier one (names compared as the platform compares
    // them: letter case aside on Windows).
    Run& set_env(std::string_view name, std::string_view value);
    Run& remove_env(std::string_view name);
    // Standard input: these bytes, or the bytes of the file at `path` (read when the run starts),
    // written whole and then closed; the later of the two calls wins. Without either the program
    // reads end of input at once.
    Run& stdin_text(std::string bytes);
    Run& stdin_file(std::string path);
    // The folder the program starts in; empty (the default): this process's current folder.
    Run& working_dir(std::string path);
    // How long the run may take, from its start: when the limit passes, the program and every
    // process it started are ended and the result says timed_out. None by default.
    template <class Rep, class Period>
    Run& time_limit(std::chrono::duration<Rep, Period> limit);
    // What messages call the run ("failed to run <label>: ..."); by default the program as given.
    Run& label(std::string text);

    const platform::Command& command() const { return command_; }
    const std::optional<std::string>& stdin_path() const { return stdin_file_; }
    const std::string& working_dir() const { return command_.working_dir; }
    const std::optional<std::chrono::nanoseconds>& time_limit() const { return limit_; }
    const std::string& label() const { return label_.empty() ? command_.program : label_; }

private:
    platform::Command command_;
    std::optional<std::string> stdin_file_;
    std::optional<std::chrono::nanoseconds> limit_;
    std::string label_;
};

// What a run came to. The program has exited and been waited for, and nothing it started is
// still running (unless the system refused to end it: still_running).
struct RunResult {
    // The exit code; 0 when a signal ended the program.
    std::uint32_t exit_code = 0;
    // POSIX: the signal that ended the program (after a time limit, the one that ended it then).
    std::optional<int> signal;
    // The time limit passed before the program exited and both outputs were closed.
    bool timed_out = false;
    // Standard output and standard error: the bytes the program wrote, as it wrote them (after a
    // time limit, those read until then). For a program that writes UTF-8 text they are that
    // text; lossy_text makes text of any bytes.
    std::string out;
    std::string err;
    // Processes the program started that were still running when it exited, ended by the run
    // (the case's output says so in a note), and those the system would not end.
    std::size_t left_running = 0;
    std::vector<std::uint64_t> still_running;

    // Exited with code 0, on its own, within the time limit.
    bool success() const { return exit_code == 0 && !signal && !timed_out; }
    // The status as the platform gives it: "ExitStatus(ExitStatus(1))" in platform::debug_string.
    platform::ExitStatus status() const { return {exit_code, signal}; }
};

// Runs the program to its end: starts it in a process tree of its own, feeds its standard input,
// reads both outputs while it runs, waits for it, and ends everything it left running (saying so
// in one line of the case's output: "note: <label> left 2 processes running; they were ended").
// The outputs may stay open kOutputGrace after the program exited, held by something it started.
//
// What the case can do nothing about but report ends it (caserun::fail, at `where`):
//   "failed to run <label>: <error>" (" in <working folder>" after the label when one is set):
//       the program cannot be started (not found, not a program, a working folder that cannot
//       be entered, a NUL in an argument or a variable)
//   "failed to read the standard input of <label> from <path>: <error>"
//   "<label> exited, but a process it started still holds its standard output open" (or error)
//   "failed to read the standard output of <label>: <error>" (or error)
//   "failed to spawn thread: <error>" (Windows: a helper thread of the run refused)
// A time limit that passes is no failure: timed_out says so.
RunResult run(const Run& run, std::source_location where = std::source_location::current());

// The same run with both outputs as they were read, in chunks that are released as they are
// taken (platform::ChunkedBytes): for a caller that converts large outputs piece by piece without
// ever holding them whole twice. The run and its endings are run()'s.
struct RunPieces {
    std::uint32_t exit_code = 0;
    std::optional<int> signal;
    bool timed_out = false;
    platform::ChunkedBytes out;
    platform::ChunkedBytes err;
    std::size_t left_running = 0;
    std::vector<std::uint64_t> still_running;

    platform::ExitStatus status() const { return {exit_code, signal}; }
};
RunPieces run_pieces(const Run& run, std::source_location where = std::source_location::current());

// The bytes as text: each maximal ill-formed UTF-8 sequence replaced by U+FFFD; valid text as it is.
std::string lossy_text(std::string_view bytes);

template <class Rep, class Period>
Run& Run::time_limit(std::chrono::duration<Rep, Period> limit) {
    // Any duration, a fractional or a huge one too: rounded up to whole nanoseconds, at most the
    // longest they hold.
    using Nanoseconds = std::chrono::nanoseconds;
    const std::chrono::duration<long double, std::nano> exact(limit);
    if (exact >= std::chrono::duration<long double, std::nano>(Nanoseconds::max())) {
        limit_ = Nanoseconds::max();
    } else {
        limit_ = std::chrono::ceil<Nanoseconds>(exact);
    }
    return *this;
}

}  // namespace caserun
