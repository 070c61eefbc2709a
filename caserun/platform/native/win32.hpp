// Helpers shared by the Win32 back end: wide strings from WTF-8 and back, owned handles.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "caserun/platform/error/result.hpp"
#include "caserun/platform/text/wtf8.hpp"

namespace caserun::platform::win32 {

// wchar_t is UTF-16 on Windows; the copies below only change the unit type.
inline std::wstring to_wide(std::string_view wtf8) {
    const std::u16string units = utf16_from_wtf8(wtf8);
    return std::wstring(units.begin(), units.end());
}

inline std::string from_wide(std::wstring_view wide) {
    return wtf8_from_utf16(std::u16string(wide.begin(), wide.end()));
}

// Environment names compare by ordinal without regard to letter case: -1, 0 or 1.
inline int compare_env_names(std::wstring_view a, std::wstring_view b) {
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) - CSTR_EQUAL;
}

// The live environment as (name, value) pairs in the order the block holds them; the hidden
// per-drive variables ("=C:=C:\dir") keep their name, which begins with '='. Defined with the
// environment.
std::vector<std::pair<std::wstring, std::wstring>> environment_variables();

// Writes all bytes to a file or pipe handle, repeating partial writes. A write that takes
// nothing gives WriteZero "failed to write whole buffer". Defined with the files.
Result<void> write_all(HANDLE handle, std::string_view bytes);

inline bool is_valid_handle(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// A kernel handle the holder closes. Move-only.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }

    HANDLE get() const { return handle_; }
    bool valid() const { return is_valid_handle(handle_); }
    HANDLE release() { return std::exchange(handle_, nullptr); }
    void reset() {
        if (valid()) ::CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    HANDLE handle_ = nullptr;
};

}  // namespace caserun::platform::win32
