// Running a program in a case: the platform's run of a command within the run's bounds, then what
// came back, in the words of the run's label.
#include "caserun/cli/program_run.hpp"

#include <utility>

#include "caserun/capture.hpp"
#include "caserun/failure.hpp"
#include "caserun/platform/files/files.hpp"
#include "caserun/platform/process/exchange.hpp"
#include "caserun/platform/text/text.hpp"

namespace caserun {

namespace {

using Clock = std::chrono::steady_clock;

// Now plus the limit, or the clock's last moment when the sum would not fit.
Clock::time_point deadline_after(std::chrono::nanoseconds limit, Clock::time_point start) {
    const auto room = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::time_point::max() - start);
    return limit >= room ? Clock::time_point::max() : start + std::chrono::duration_cast<Clock::duration>(limit);
}

// "1234, 5678".
std::string id_list(const std::vector<std::uint64_t>& ids) {
    std::string list;
    for (const std::uint64_t id : ids) list += (list.empty() ? "" : ", ") + std::to_string(id);
    return list;
}

// Said before any verdict, and into the case's own output: the verdict stays what it is.
void note_left_running(const std::string& label, const platform::Exchange& run) {
    if (run.left_running == 0) return;
    if (run.still_running.empty()) {
        write_captured_or_stderr(
            {"note: ", label, " left ", std::to_string(run.left_running), " processes running; they were ended\n"});
    } else {
        write_captured_or_stderr({"note: ", label, " left ", std::to_string(run.left_running),
                                  " processes running; ", std::to_string(run.still_running.size()),
                                  " could not be ended and are still running: ", id_list(run.still_running), "\n"});
    }
}

}  // namespace

Run::Run(std::string program, std::vector<std::string> args) : command_(std::move(program), std::move(args)) {}

Run::Run(platform::Command command) : command_(std::move(command)) {}

Run& Run::arg(std::string value) {
    command_.arg(std::move(value));
    return *this;
}

Run& Run::args(const std::vector<std::string>& values) {
    command_.args.insert(command_.args.end(), values.begin(), values.end());
    return *this;
}

Run& Run::set_env(std::string_view name, std::string_view value) {
    command_.set_env(name, value);
    return *this;
}

Run& Run::remove_env(std::string_view name) {
    command_.remove_env(name);
    return *this;
}

Run& Run::stdin_text(std::string bytes) {
    command_.set_stdin(std::move(bytes));
    stdin_file_.reset();
    return *this;
}

Run& Run::stdin_file(std::string path) {
    command_.stdin_bytes.reset();
    stdin_file_ = std::move(path);
    return *this;
}

Run& Run::working_dir(std::string path) {
    command_.working_dir = std::move(path);
    return *this;
}

Run& Run::label(std::string text) {
    label_ = std::move(text);
    return *this;
}

RunPieces run_pieces(const Run& run, std::source_location where) {
    const std::string& label = run.label();
    // The file's bytes are the input, read now: the command itself is left as it is.
    std::optional<platform::Command> with_file;
    if (run.stdin_path()) {
        auto bytes = platform::read_file(*run.stdin_path());
        if (!bytes) {
            fail("failed to read the standard input of " + label + " from " + *run.stdin_path() + ": " +
                     platform::display_string(bytes.error()),
                 where);
        }
        with_file = run.command();
        with_file->stdin_bytes = std::move(bytes).value();
    }
    const platform::Command& command = with_file ? *with_file : run.command();

    platform::ExchangeLimits limits;
    limits.exit_grace = kOutputGrace;
    if (run.time_limit()) limits.deadline = deadline_after(*run.time_limit(), Clock::now());

    auto exchanged = platform::run_command(command, limits);
    if (!exchanged) {
        const std::string in = command.working_dir.empty() ? "" : " in " + command.working_dir;
        fail("failed to run " + label + in + ": " + platform::debug_string(exchanged.error()), where);
    }
    platform::Exchange& exchange = exchanged.value();

    note_left_running(label, exchange);
    if (exchange.end == platform::ExchangeEnd::HelperRefused) {
        fail("failed to spawn thread: " + platform::debug_string(*exchange.helper_error), where);
    }
    const bool timed_out = exchange.end == platform::ExchangeEnd::DeadlinePassed;
    if (exchange.end == platform::ExchangeEnd::OutputHeld) {
        fail(label + " exited, but a process it started still holds its " +
                 (exchange.stdout_held ? "standard output" : "standard error") + " open",
             where);
    }
    // A check that something is absent must never pass on output that was never seen; after a
    // time limit, reading stopped anyway.
    if (!timed_out) {
        for (const auto& [error, which] : {std::pair{&exchange.stdout_error, "standard output"},
                                           std::pair{&exchange.stderr_error, "standard error"}}) {
            if (*error) {
                fail(std::string("failed to read the ") + which + " of " + label + ": " + platform::debug_string(**error),
                     where);
            }
        }
    }

    return RunPieces{exchange.status.code,
                     exchange.status.signal,
                     timed_out,
                     std::move(exchange.stdout_bytes),
                     std::move(exchange.stderr_bytes),
                     exchange.left_running,
                     std::move(exchange.still_running)};
}

RunResult run(const Run& run, std::source_location where) {
    RunPieces pieces = run_pieces(run, where);
    RunResult result;
    result.exit_code = pieces.exit_code;
    result.signal = pieces.signal;
    result.timed_out = pieces.timed_out;
    // One stream after the other, so that only one chunk at a time is held twice.
    result.out = pieces.out.take();
    result.err = pieces.err.take();
    result.left_running = pieces.left_running;
    result.still_running = std::move(pieces.still_running);
    return result;
}

std::string lossy_text(std::string_view bytes) { return platform::to_text_lossy(bytes); }

}  // namespace caserun
