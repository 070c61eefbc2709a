// The one owner of an operating-system handle: a file descriptor on POSIX, a HANDLE on Windows.
#pragma once

#include <cstdint>
#include <utility>

namespace caserun::platform {

// An open descriptor or HANDLE that the holder closes, once: on reset, on destruction, or when
// another is moved in. Move-only; a moved-from owner holds none. The value is kept as a number so
// that the headers above the back ends see no system type; the back ends convert it
// (platform/native/fd_posix.hpp, platform/native/win32.hpp). `none` (-1) holds nothing: on
// Windows the back end never stores the null handle or INVALID_HANDLE_VALUE, the two failures.
class OwnedHandle {
public:
    static constexpr std::intptr_t none = -1;

    OwnedHandle() = default;
    explicit OwnedHandle(std::intptr_t native) : native_(native) {}
    OwnedHandle(OwnedHandle&& other) noexcept : native_(other.release()) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept {
        if (this != &other) {
            reset();
            native_ = other.release();
        }
        return *this;
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() { reset(); }

    bool is_open() const { return native_ != none; }
    std::intptr_t get() const { return native_; }
    // Hands the handle on; the holder no longer closes it.
    std::intptr_t release() { return std::exchange(native_, none); }
    // Closes the handle now, when one is held.
    void reset() {
        if (native_ != none) close_native(release());
    }

private:
    // POSIX: close, never retried (after EINTR the number may already be reused); Windows:
    // CloseHandle.
    static void close_native(std::intptr_t native);

    std::intptr_t native_ = none;
};

}  // namespace caserun::platform
