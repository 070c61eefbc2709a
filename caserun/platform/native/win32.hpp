// Helpers shared by the Win32 back end: wide strings from WTF-8 and back, owned handles.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "caserun/platform/error/result.hpp"
#include "caserun/platform/system/owned_handle.hpp"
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

// An owner's HANDLE.
inline HANDLE handle_of(const OwnedHandle& owned) { return reinterpret_cast<HANDLE>(owned.get()); }

// The owner of a kernel handle (platform/system/owned_handle.hpp) seen as a HANDLE. Either
// failure value, the null handle or INVALID_HANDLE_VALUE, holds none. Move-only.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : owned_(is_valid_handle(handle) ? reinterpret_cast<std::intptr_t>(handle) : OwnedHandle::none) {}
    explicit Handle(OwnedHandle owned) : owned_(std::move(owned)) {}

    HANDLE get() const { return handle_of(owned_); }
    bool valid() const { return owned_.is_open(); }
    // Hands the handle on; the holder no longer closes it.
    HANDLE release() { return reinterpret_cast<HANDLE>(owned_.release()); }
    // The owner itself, for a class of the layers above to hold.
    OwnedHandle take() { return std::move(owned_); }
    void reset() { owned_.reset(); }

private:
    OwnedHandle owned_;
};

}  // namespace caserun::platform::win32
