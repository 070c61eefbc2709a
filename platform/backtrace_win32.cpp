// Stack backtraces on Windows: return addresses from CaptureStackBackTrace, shown by module.
#include "backtrace.hpp"

#include <cstdio>

#include "win32.hpp"

namespace platform {

namespace {

// The module holding the address and the address's offset in it, as "name.exe+0x1a2b".
std::string module_offset(void* address) {
    HMODULE module = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCWSTR>(address), &module)) {
        return "<unknown>";
    }
    wchar_t path[MAX_PATH + 1];
    const DWORD length = ::GetModuleFileNameW(module, path, MAX_PATH + 1);
    std::wstring_view name(path, length);
    if (const auto slash = name.find_last_of(L"\\/"); slash != std::wstring_view::npos) name.remove_prefix(slash + 1);
    char offset[32];
    std::snprintf(offset, sizeof offset, "+0x%llx",
                  static_cast<unsigned long long>(static_cast<char*>(address) - reinterpret_cast<char*>(module)));
    return win32::from_wide(name) + offset;
}

}  // namespace

// MinGW binaries carry DWARF, which the system's symbol reader cannot read, so frames show as
// module offsets, and the short form cannot tell the failure machinery's frames apart: it
// leaves out only this function's own frame, like the full form.
std::string capture_backtrace(bool) {
    void* frames[62];
    const USHORT count = ::CaptureStackBackTrace(1, 62, frames, nullptr);
    std::string text = "stack backtrace:\n";
    for (USHORT i = 0; i < count; ++i) {
        char head[48];
        std::snprintf(head, sizeof head, "%4u: 0x%016llx - ", static_cast<unsigned>(i),
                      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(frames[i])));
        text += head;
        text += module_offset(frames[i]);
        text += '\n';
    }
    return text;
}

}  // namespace platform
