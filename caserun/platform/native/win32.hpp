// Helpers shared by the Win32 back end: wide strings from WTF-8 and back, the environment block,
// whole writes, and the owner of a handle seen as a HANDLE.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cwchar>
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
// per-drive variables ("=C:=C:\dir") keep their name, which begins with '='.
inline std::vector<std::pair<std::wstring, std::wstring>> environment_variables() {
    std::vector<std::pair<std::wstring, std::wstring>> variables;
    wchar_t* strings = ::GetEnvironmentStringsW();
    if (!strings) return variables;
    for (const wchar_t* entry = strings; *entry; entry += std::wcslen(entry) + 1) {
        const std::wstring_view text(entry);
        // A hidden per-drive name begins with '=', so the split starts looking after it.
        const auto split = text.find(L'=', 1);
        if (split == std::wstring_view::npos) continue;
        variables.emplace_back(text.substr(0, split), text.substr(split + 1));
    }
    ::FreeEnvironmentStringsW(strings);
    return variables;
}

// Writes all bytes to a file or pipe handle, repeating partial writes. A write that takes
// nothing gives WriteZero "failed to write whole buffer".
inline Result<void> write_all(HANDLE handle, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD count = 0;
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (!::WriteFile(handle, bytes.data(), wanted, &count, nullptr)) return IoError::last_os_error();
        if (count == 0) return IoError::with_message(ErrorKind::WriteZero, "failed to write whole buffer");
        bytes.remove_prefix(count);
    }
    return {};
}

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
