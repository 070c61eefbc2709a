// Win32 exchange: anonymous pipes cannot be waited on together, so a writer and two readers do
// the I/O while the calling thread waits for the exit and the ends of the outputs, within bounds.
#include "caserun/platform/process/exchange.hpp"

#include <algorithm>
#include <atomic>

#include "caserun/platform/native/win32.hpp"
#include "caserun/platform/system/thread.hpp"

namespace caserun::platform {

namespace {

using Clock = std::chrono::steady_clock;

// After its tree was ended, a reader still blocked is cancelled this often until it gives up
// (a process outside the job may hold the pipe).
constexpr DWORD kCancelRetryMs = 100;
// The helpers only move bytes between a pipe and memory.
constexpr std::size_t kHelperStack = 64 * 1024;

DWORD timeout_until(std::optional<Clock::time_point> when) {
    if (!when) return INFINITE;
    const Clock::time_point now = Clock::now();
    if (*when <= now) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*when - now).count();
    return static_cast<DWORD>(std::min<std::int64_t>(ms, INFINITE - 1));
}

// One helper thread's blocking I/O: set done when it ended, and the thread's id, by which a
// blocked call can be cancelled.
struct Blocking {
    win32::Handle done{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::atomic<DWORD> thread_id{0};

    void begin() { thread_id = ::GetCurrentThreadId(); }
    void end() { ::SetEvent(done.get()); }
    bool ended() const { return ::WaitForSingleObject(done.get(), 0) == WAIT_OBJECT_0; }

    // Waits for the I/O to end, cancelling the call the thread is blocked in (or about to make)
    // again and again until it gives up.
    void stop() {
        while (::WaitForSingleObject(done.get(), kCancelRetryMs) != WAIT_OBJECT_0) {
            if (const DWORD id = thread_id.load()) {
                win32::Handle thread(::OpenThread(THREAD_TERMINATE, FALSE, id));
                if (thread.valid()) ::CancelSynchronousIo(thread.get());
            }
        }
    }
};

// One output stream while it is read.
struct Output {
    PipeEnd pipe;
    ChunkedBytes* bytes;
    std::optional<IoError>* error;
    Blocking io;

    void drain() {
        io.begin();
        while (true) {
            auto got = pipe.read(bytes->space());
            if (!got) {
                *error = got.error();
                break;
            }
            if (got.value() == 0) break;
            bytes->commit(got.value());
        }
        pipe.close();
        io.end();
    }
};

}  // namespace

Result<Exchange> run_exchange(Child& child, std::optional<std::string_view> input, const ExchangeLimits& limits) {
    Exchange result;
    PipeEnd in = std::move(child.stdin_pipe);
    Blocking feeding;
    Output out{std::move(child.stdout_pipe), &result.stdout_bytes, &result.stdout_error, {}};
    Output err{std::move(child.stderr_pipe), &result.stderr_bytes, &result.stderr_error, {}};
    if (!feeding.done.valid() || !out.io.done.valid() || !err.io.done.valid()) return IoError::last_os_error();

    // Declared after everything they use: on any way out they are joined first.
    Thread writer, out_reader, err_reader;
    std::optional<IoError> refused;
    auto start = [&](Thread& slot, const char* name, std::function<void()> body) {
        if (refused) return;
        auto started = spawn_thread(name, kHelperStack, std::move(body));
        if (started) slot = std::move(started).value();
        else refused = started.error();
    };
    const std::string_view pending = input.value_or(std::string_view{});
    if (!pending.empty()) {
        start(writer, "stdin-writer", [&] {
            feeding.begin();
            // A child that closed its input early makes this fail; that is no error of the run.
            (void)in.write_all(pending);
            in.close();
            feeding.end();
        });
    }
    start(out_reader, "stdout-reader", [&] { out.drain(); });
    start(err_reader, "stderr-reader", [&] { err.drain(); });
    if (!writer.joinable()) in.close();

    if (refused) {
        // Without its reader a stream would never end: end the tree, so that every pipe does.
        child.end_tree();
        if (!out_reader.joinable()) out.pipe.close();
        if (!err_reader.joinable()) err.pipe.close();
        if (writer.joinable()) feeding.stop();
        if (out_reader.joinable()) out.io.stop();
        if (err_reader.joinable()) err.io.stop();
        writer.join();
        out_reader.join();
        err_reader.join();
        auto status = child.wait();
        if (!status) return status.error();
        (void)child.end_tree();
        result.status = status.value();
        result.end = ExchangeEnd::HelperRefused;
        result.helper_error = *refused;
        return result;
    }

    const HANDLE process = reinterpret_cast<HANDLE>(child.native_handle());
    const DWORD exit_wait = ::WaitForSingleObject(process, timeout_until(limits.deadline));
    if (exit_wait == WAIT_FAILED) {
        const IoError error = IoError::last_os_error();
        child.end_tree();
        if (writer.joinable()) feeding.stop();
        out.io.stop();
        err.io.stop();
        return error;
    }
    if (exit_wait == WAIT_TIMEOUT) {
        result.end = ExchangeEnd::DeadlinePassed;
    } else {
        std::optional<Clock::time_point> until = limits.deadline;
        if (limits.exit_grace) {
            const Clock::time_point grace_end = Clock::now() + *limits.exit_grace;
            if (!until || grace_end < *until) until = grace_end;
        }
        const HANDLE both[] = {out.io.done.get(), err.io.done.get()};
        if (::WaitForMultipleObjects(2, both, TRUE, timeout_until(until)) == WAIT_TIMEOUT) {
            const bool deadline_first = limits.deadline && Clock::now() >= *limits.deadline;
            result.end = deadline_first ? ExchangeEnd::DeadlinePassed : ExchangeEnd::OutputHeld;
        }
    }

    // The child had exited before anything was ended: whatever is ended now, it left.
    const bool exited = ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    std::size_t ended = 0;
    if (result.end != ExchangeEnd::Finished) {
        result.stdout_held = !out.io.ended();
        result.stderr_held = !err.io.ended();
        ended = child.end_tree().ended;
        out.io.stop();
        err.io.stop();
    }
    // The child is gone and the outputs have ended, but something it started may still hold the
    // input without reading it: the rest of the payload is given up, as a closed input would be.
    if (writer.joinable()) feeding.stop();
    writer.join();
    out_reader.join();
    err_reader.join();
    auto status = child.wait();
    if (!status) return status.error();
    result.status = status.value();
    // Nothing the child started outlives the exchange, whether it holds an output or not.
    TreeEnd last = child.end_tree();
    ended += last.ended;
    if (exited) result.left_running = ended + last.still_running.size();
    result.still_running = std::move(last.still_running);
    return result;
}

}  // namespace caserun::platform
