// POSIX exchange: one poll loop on the calling thread feeds the input, drains both outputs and
// hears of the child's exit from its keeper.
#include "caserun/platform/process/exchange.hpp"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "caserun/platform/process/native/tree_posix.hpp"

namespace caserun::platform {

namespace {

using Clock = std::chrono::steady_clock;

// The most written to the input per wake, so that the outputs are read in between.
constexpr std::size_t kWriteSlice = 1 << 20;

// Once a child has printed this much on a stream, its pipe is made roomier (kOutputPipeSize): a
// child that prints a lot then writes more per wake-up of ours, and we read more per call. Most
// print less, and are spared the resize.
constexpr std::size_t kRoomyAfter = 64 * 1024;
// The largest pipe an unprivileged process may ask for by default (/proc/sys/fs/pipe-max-size).
constexpr int kOutputPipeSize = 1 << 20;

// A poll timeout that wakes at `when` (rounded up, so that the wake is never early).
int timeout_until(Clock::time_point when, Clock::time_point now) {
    if (when <= now) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(when - now).count();
    return static_cast<int>(std::min<std::int64_t>(ms, INT_MAX));
}

int shorter(int a, int b) { return a < 0 ? b : (b < 0 ? a : std::min(a, b)); }

// One output stream while it is read.
struct Output {
    PipeEnd pipe;
    ChunkedBytes* bytes;
    std::optional<IoError>* error;
    std::size_t read = 0;  // until the pipe is made roomier

    void read_once() {
        auto got = pipe.read(bytes->space());
        if (!got) {
            *error = got.error();
            pipe.close();
        } else if (got.value() == 0) {
            pipe.close();
        } else {
            bytes->commit(got.value());
            if (read < kRoomyAfter && (read += got.value()) >= kRoomyAfter) {
                // Best effort: the system may hold the size lower.
                ::fcntl(static_cast<int>(pipe.native_handle()), F_SETPIPE_SZ, kOutputPipeSize);
            }
        }
    }
};

}  // namespace

Result<Exchange> run_exchange(Child& child, std::optional<std::string_view> input, const ExchangeLimits& limits) {
    Exchange result;
    PipeEnd in = std::move(child.stdin_pipe);
    Output out{std::move(child.stdout_pipe), &result.stdout_bytes, &result.stdout_error};
    Output err{std::move(child.stderr_pipe), &result.stderr_bytes, &result.stderr_error};

    std::string_view pending = input.value_or(std::string_view{});
    // A write must never wait for a child that is busy writing: the loop would stop reading. The
    // pipe is empty at first: as much as it holds goes in at once, most inputs whole.
    const auto feed = [&] {
        const ssize_t n = ::write(static_cast<int>(in.native_handle()), pending.data(), std::min(pending.size(), kWriteSlice));
        if (n > 0) pending.remove_prefix(static_cast<std::size_t>(n));
        // A child that closed its input takes no more; that is no error of the exchange.
        const bool refused = n < 0 && errno != EAGAIN && errno != EINTR;
        if (pending.empty() || refused) in.close();
    };
    if (pending.empty()) {
        in.close();
    } else {
        const int fd = static_cast<int>(in.native_handle());
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        feed();
    }

    // Readable once the keeper tells of the exit (or of anything else).
    const int keeper = native::tree_descriptor(child.tree_handle());
    std::optional<ExitStatus> status;
    std::optional<Clock::time_point> grace_end;

    while (out.pipe.is_open() || err.pipe.is_open() || !status) {
        pollfd fds[4];
        nfds_t count = 0;
        auto watch = [&](std::intptr_t fd, short events) {
            fds[count] = pollfd{static_cast<int>(fd), events, 0};
            return static_cast<int>(count++);
        };
        const int in_slot = in.is_open() ? watch(in.native_handle(), POLLOUT) : -1;
        const int out_slot = out.pipe.is_open() ? watch(out.pipe.native_handle(), POLLIN) : -1;
        const int err_slot = err.pipe.is_open() ? watch(err.pipe.native_handle(), POLLIN) : -1;
        const int exit_slot = !status && keeper >= 0 ? watch(keeper, POLLIN) : -1;

        Clock::time_point now = Clock::now();
        int timeout = -1;
        if (limits.deadline) timeout = timeout_until(*limits.deadline, now);
        if (grace_end) timeout = shorter(timeout, timeout_until(*grace_end, now));

        if (::poll(fds, count, timeout) < 0 && errno != EINTR) return IoError::last_os_error();

        if (in_slot >= 0 && fds[in_slot].revents != 0) feed();
        if (out_slot >= 0 && fds[out_slot].revents != 0) out.read_once();
        if (err_slot >= 0 && fds[err_slot].revents != 0) err.read_once();
        if (!status && (exit_slot < 0 || fds[exit_slot].revents != 0)) {
            auto reaped = child.try_wait();
            if (!reaped) return reaped.error();
            status = reaped.value();
            if (status && limits.exit_grace) grace_end = Clock::now() + *limits.exit_grace;
        }

        now = Clock::now();
        const bool still_running = out.pipe.is_open() || err.pipe.is_open() || !status;
        if (still_running && limits.deadline && now >= *limits.deadline) {
            result.end = ExchangeEnd::DeadlinePassed;
            break;
        }
        if ((out.pipe.is_open() || err.pipe.is_open()) && grace_end && now >= *grace_end) {
            result.end = ExchangeEnd::OutputHeld;
            break;
        }
    }

    // Known here, the child had exited before anything was ended: whatever is ended now, it left.
    const bool exited_first = status.has_value();
    std::optional<TreeEnd> ended;
    if (result.end != ExchangeEnd::Finished) {
        if (!exited_first) ended = child.end_tree();
        result.stdout_held = out.pipe.is_open();
        result.stderr_held = err.pipe.is_open();
        out.pipe.close();
        err.pipe.close();
    }
    in.close();
    if (!status) {
        auto waited = child.wait();
        if (!waited) return waited.error();
        status = waited.value();
    }
    result.status = *status;
    // Nothing the child started outlives the exchange, whether it holds an output or not.
    if (!ended) ended = child.end_tree();
    if (exited_first) result.left_running = ended->ended + ended->still_running.size();
    result.still_running = std::move(ended->still_running);
    return result;
}

}  // namespace caserun::platform
