// Per-thread output capture: the case's buffer and the routing stream buffer.
#include "caserun/capture.hpp"

#include <cstdio>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <utility>

#include "caserun/platform/console/console.hpp"

namespace caserun {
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

std::string& CaptureBuffer::room_for(std::size_t more) {
    if (!bytes_) {
        bytes_ = std::make_shared<std::string>();
    } else if (bytes_.use_count() > 1 && bytes_->capacity() - bytes_->size() < more) {
        auto copy = std::make_shared<std::string>();
        copy->reserve(bytes_->size() + more);
        copy->append(*bytes_);
        bytes_ = std::move(copy);
    }
    return *bytes_;
}

void CaptureBuffer::append(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    room_for(bytes.size()).append(bytes);
}

void CaptureBuffer::append(std::initializer_list<std::string_view> pieces) {
    std::size_t size = 0;
    for (const std::string_view piece : pieces) size += piece.size();
    std::lock_guard lock(mutex_);
    std::string& bytes = room_for(size);
    bytes.reserve(bytes.size() + size);
    for (const std::string_view piece : pieces) bytes.append(piece);
}

SharedText CaptureBuffer::append_report(std::string_view head, std::string message, std::string_view tail) {
    std::lock_guard lock(mutex_);
    const std::size_t held = bytes_ ? bytes_->size() : 0;
    const std::size_t at = held + head.size();
    const std::size_t size = message.size();
    if (message.capacity() >= at + size + tail.size()) {
        // What the buffer holds, and the head, move in front of the message in its own room.
        std::string before;
        before.reserve(at);
        if (bytes_) before.append(*bytes_);
        before.append(head);
        message.insert(0, before);
        message.append(tail);
        bytes_ = std::make_shared<std::string>(std::move(message));
    } else {
        std::string& bytes = room_for(head.size() + size + tail.size());
        bytes.reserve(bytes.size() + head.size() + size + tail.size());
        bytes.append(head);
        bytes.append(message);
        bytes.append(tail);
    }
    return SharedText(bytes_, std::string_view(bytes_->data() + at, size));
}

std::string CaptureBuffer::contents() const {
    std::lock_guard lock(mutex_);
    return bytes_ ? *bytes_ : std::string();
}

SharedText CaptureBuffer::take() {
    std::lock_guard lock(mutex_);
    auto taken = std::exchange(bytes_, nullptr);
    if (!taken || taken->empty()) return SharedText();
    const std::string_view bytes = *taken;
    return SharedText(std::move(taken), bytes);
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
    std::size_t size = 0;
    for (const std::string_view piece : pieces) size += piece.size();
    // One write keeps a report whole among other output; a large one goes piece by piece rather
    // than be copied first.
    constexpr std::size_t kLarge = 64 * 1024;
    if (size >= kLarge) {
        for (const std::string_view piece : pieces) (void)platform::write_stderr(piece);
        return;
    }
    std::string joined;
    joined.reserve(size);
    for (const std::string_view piece : pieces) joined += piece;
    (void)platform::write_stderr(joined);
}

}  // namespace caserun
