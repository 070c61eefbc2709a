// Per-thread output capture: the routing stream buffer and the thread helper that passes it on.
#include "runner/capture.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>
#include <limits>
#include <mutex>
#include <streambuf>
#include <utility>

#include "platform/console/console.hpp"
#include "platform/system/environment.hpp"
#include "runner/decimal.hpp"
#include "runner/failure.hpp"
#include "runner/options.hpp"

namespace runner {
namespace {

// A plain pointer, trivially destructible on purpose: a thread_local with a destructor makes the
// MinGW runtime register a per-thread clean-up that can deadlock the process while it exits.
// Whoever sets a target keeps it alive while it is set.
thread_local CaptureBuffer* t_capture = nullptr;

enum class Stream { out, err };

// Has no put area at all, so every character goes straight through overflow/xsputn: threads
// sharing std::cout never race on a buffer, and nothing waits in one when the process ends.
class RoutingBuffer final : public std::streambuf {
public:
    explicit RoutingBuffer(Stream stream) : stream_(stream) {}

protected:
    int_type overflow(int_type ch) override {
        if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
        const char c = traits_type::to_char_type(ch);
        route(std::string_view(&c, 1));
        return ch;
    }

    std::streamsize xsputn(const char* s, std::streamsize n) override {
        route(std::string_view(s, static_cast<std::size_t>(n)));
        return n;
    }

private:
    // A failed console write is dropped rather than reported: a stream in the bad state would
    // swallow every later line of every case.
    void route(std::string_view bytes) const {
        if (t_capture) {
            t_capture->append(bytes);
        } else if (stream_ == Stream::out) {
            (void)platform::write_stdout(bytes);
        } else {
            (void)platform::write_stderr(bytes);
        }
    }

    Stream stream_;
};

}  // namespace

void CaptureBuffer::append(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    bytes_.append(bytes);
}

void CaptureBuffer::append(std::initializer_list<std::string_view> pieces) {
    std::size_t size = 0;
    for (const std::string_view piece : pieces) size += piece.size();
    std::lock_guard lock(mutex_);
    bytes_.reserve(bytes_.size() + size);
    for (const std::string_view piece : pieces) bytes_.append(piece);
}

std::string CaptureBuffer::contents() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

std::string CaptureBuffer::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(bytes_, {});
}

void install_output_routing() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Never destroyed: the streams may still be used while static objects are torn down.
        static auto* out = new RoutingBuffer(Stream::out);
        static auto* err = new RoutingBuffer(Stream::err);
        std::cout.flush();
        std::cerr.flush();
        std::clog.flush();
        std::fflush(stdout);
        std::cout.rdbuf(out);
        std::cerr.rdbuf(err);
        std::clog.rdbuf(err);
    });
}

std::shared_ptr<CaptureBuffer> current_capture() {
    return t_capture ? t_capture->shared_from_this() : nullptr;
}

void set_current_capture(const std::shared_ptr<CaptureBuffer>& target) {
    t_capture = target.get();
}

void write_captured_or_stderr(std::string_view bytes) {
    if (t_capture) {
        t_capture->append(bytes);
    } else {
        (void)platform::write_stderr(bytes);
    }
}

void write_captured_or_stderr(std::initializer_list<std::string_view> pieces) {
    if (t_capture) {
        t_capture->append(pieces);
        return;
    }
    std::string joined;
    for (const std::string_view piece : pieces) joined += piece;
    (void)platform::write_stderr(joined);
}

std::size_t stack_size_from_setting(const std::optional<std::string>& value) {
    constexpr std::size_t default_size = 2 * 1024 * 1024;
    if (!value) return default_size;
    const ParsedDecimal parsed = parse_decimal(*value);
    if (!parsed.value || *parsed.value == 0 || *parsed.value > std::numeric_limits<std::size_t>::max())
        return default_size;
    return std::max(static_cast<std::size_t>(*parsed.value), kStackFloor);
}

std::size_t thread_stack_size() {
    static const std::size_t size = stack_size_from_setting(platform::get_env_text(kMinStackVar));
    return size;
}

platform::Result<platform::Thread> spawn_thread(std::string name, std::function<void()> body) {
    auto target = current_capture();
    const std::string os_name = name.empty() ? std::string("<unnamed>") : name;
    return platform::spawn_thread(
        os_name, thread_stack_size(),
        [target = std::move(target), name = std::move(name), body = std::move(body)]() mutable {
            set_current_capture(target);
            if (!name.empty()) set_current_thread_name(name);
            // A failure on a helper thread ends only that thread, as it would a case's own
            // thread: fail() has written its report already; any other escape is reported here.
            try {
                body();
            } catch (const CaseFailure&) {
            } catch (const std::exception& error) {
                write_failure_report(error.what(), "<unknown>");
            } catch (...) {
                write_failure_report(kNonTextPayload, "<unknown>");
            }
            set_current_capture(nullptr);
        });
}

}  // namespace runner
