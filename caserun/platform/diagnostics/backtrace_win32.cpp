// Stack backtraces on Windows: CaptureStackBackTrace, named from the executable's symbol table.
#include "caserun/platform/diagnostics/backtrace.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "caserun/platform/diagnostics/demangle.hpp"
#include "caserun/platform/native/win32.hpp"

namespace caserun::platform {

namespace {

// Turns the calling thread's stack into readable text. Return addresses are captured first, then
// each is traced to the module that holds it. Addresses in the executable are looked up in a
// function table read from its own file; the others, and those the table cannot name, become a
// module file name with an offset. The table is loaded when the first frame is named and is shared
// by later captures. The finished names go to format_backtrace, which picks and numbers the
// frames.
struct Symbol {
    // Relative to the module's load address, so it compares directly with the offset frame_name
    // computes.
    std::uint32_t rva;
    std::string name;
};

// Reads count bytes at offset of the file, or nothing.
bool read_at(HANDLE file, std::uint64_t offset, void* out, DWORD count) {
    // The position travels with the call, split into two 32-bit halves, so no separate seek is
    // needed.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    // A short read, as at the end of the file, counts as failure: callers never parse a partly
    // filled buffer.
    return ::ReadFile(file, out, count, &got, &at) && got == count;
}

// MinGW writes DWARF, which the system's symbol reader cannot use, but it also keeps the COFF
// symbol table of the executable unless it was stripped: the function symbols there, sorted by
// address, are enough to name every frame of the program itself.
std::vector<Symbol> read_function_symbols(const std::wstring& path) {
    std::vector<Symbol> symbols;
    const win32::Handle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return symbols;
    IMAGE_DOS_HEADER dos{};
    if (!read_at(file.get(), 0, &dos, sizeof dos) || dos.e_magic != IMAGE_DOS_SIGNATURE) return symbols;
    DWORD signature = 0;
    IMAGE_FILE_HEADER header{};
    if (!read_at(file.get(), dos.e_lfanew, &signature, sizeof signature) || signature != IMAGE_NT_SIGNATURE) return symbols;
    if (!read_at(file.get(), dos.e_lfanew + 4, &header, sizeof header)) return symbols;
    if (header.PointerToSymbolTable == 0 || header.NumberOfSymbols == 0) return symbols;

    std::vector<IMAGE_SECTION_HEADER> sections(header.NumberOfSections);
    // The section headers follow the 4-byte signature, the file header and the optional header.
    // With e_lfanew 128 and an optional header of 240 bytes they start at 128 + 4 + 20 + 240 =
    // 392.
    const std::uint64_t sections_at = dos.e_lfanew + 4 + sizeof header + header.SizeOfOptionalHeader;
    if (!read_at(file.get(), sections_at, sections.data(), static_cast<DWORD>(sections.size() * sizeof(IMAGE_SECTION_HEADER))))
        return symbols;

    constexpr std::size_t entry_size = 18;  // IMAGE_SIZEOF_SYMBOL
    std::vector<unsigned char> table(std::size_t{header.NumberOfSymbols} * entry_size);
    if (!read_at(file.get(), header.PointerToSymbolTable, table.data(), static_cast<DWORD>(table.size()))) return symbols;
    std::uint32_t strings_size = 0;
    const std::uint64_t strings_at = header.PointerToSymbolTable + table.size();
    // The size counts its own four bytes, so a smaller value cannot be valid.
    if (!read_at(file.get(), strings_at, &strings_size, 4) || strings_size < 4) return symbols;
    // The extra zero byte ends a last name that lacks its terminator.
    std::vector<char> strings(strings_size + 1, '\0');
    if (!read_at(file.get(), strings_at, strings.data(), strings_size)) return symbols;

    for (std::size_t i = 0; i < header.NumberOfSymbols; ++i) {
        const unsigned char* entry = table.data() + i * entry_size;
        std::uint32_t value = 0;
        std::int16_t section = 0;
        std::uint16_t type = 0;
        // Entries are 18 bytes apart, so their fields may be unaligned; they are copied out rather
        // than read through a cast pointer.
        std::memcpy(&value, entry + 8, 4);
        std::memcpy(&section, entry + 12, 2);
        std::memcpy(&type, entry + 14, 2);
        const unsigned aux = entry[17];
        const bool function = (type >> 4) == IMAGE_SYM_DTYPE_FUNCTION;
        // Section numbers start at 1; zero and negative ones mark symbols that lie in no section.
        if (function && section > 0 && section <= static_cast<int>(sections.size())) {
            std::uint32_t zeros = 0;
            std::memcpy(&zeros, entry, 4);
            std::string name;
            // Four zero bytes mean the name is in the string table, at an offset counted from its
            // size field. Otherwise up to eight characters sit in the entry itself, without a
            // terminator when all eight are used.
            if (zeros == 0) {
                std::uint32_t offset = 0;
                std::memcpy(&offset, entry + 4, 4);
                if (offset < strings_size) name = strings.data() + offset;
            } else {
                name.assign(reinterpret_cast<const char*>(entry), strnlen(reinterpret_cast<const char*>(entry), 8));
            }
            symbols.push_back({sections[section - 1].VirtualAddress + value, std::move(name)});
        }
        // Auxiliary records fill whole table slots and must not be read as symbols: with i at 5
        // and one record, the next symbol is at 7.
        i += aux;
    }
    // The binary search in frame_name needs this order.
    std::sort(symbols.begin(), symbols.end(), [](const Symbol& a, const Symbol& b) { return a.rva < b.rva; });
    return symbols;
}

struct Module {
    HMODULE handle = nullptr;
    std::wstring path;
};

Module module_of(const void* address) {
    Module module;
    // The reference count is left unchanged, so there is no handle to release.
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCWSTR>(address), &module.handle)) {
        return {};
    }
    wchar_t path[MAX_PATH + 1];
    const DWORD length = ::GetModuleFileNameW(module.handle, path, MAX_PATH + 1);
    module.path.assign(path, length);
    return module;
}

// The name of the function holding a return address: from the executable's symbols, else the
// module's file name and the offset in it.
std::string frame_name(void* frame) {
    static std::once_flag once;
    static std::vector<Symbol> symbols;
    static HMODULE executable = nullptr;
    std::call_once(once, [] {
        executable = ::GetModuleHandleW(nullptr);
        wchar_t path[MAX_PATH + 1];
        const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
        symbols = read_function_symbols(std::wstring(path, length));
    });

    // A return address points past the call, possibly into the next function.
    const char* address = static_cast<const char*>(frame) - 1;
    const Module module = module_of(address);
    if (module.handle == nullptr) return "<unknown>";
    const auto offset = static_cast<std::uint64_t>(address - reinterpret_cast<const char*>(module.handle));
    if (module.handle == executable && !symbols.empty()) {
        // Finds the first symbol beyond the offset; the one before it holds the address. With
        // symbols at 0x1200 and 0x1300, offset 0x1234 finds 0x1300 and names 0x1200.
        const auto after = std::upper_bound(symbols.begin(), symbols.end(), offset,
                                            [](std::uint64_t rva, const Symbol& symbol) { return rva < symbol.rva; });
        if (after != symbols.begin()) return demangle(std::prev(after)->name);
    }
    std::wstring_view file = module.path;
    if (const auto slash = file.find_last_of(L"\\/"); slash != std::wstring_view::npos) file.remove_prefix(slash + 1);
    char text[32];
    // Adding 1 undoes the step back above, so the printed offset is that of the return address.
    std::snprintf(text, sizeof text, "+0x%llx", static_cast<unsigned long long>(offset + 1));
    return win32::from_wide(file) + text;
}


}  // namespace

std::string capture_backtrace(bool full) {
    // On a deeper stack the outermost frames are lost.
    void* frames[62];
    // Frame 0 would be this function itself.
    const USHORT count = ::CaptureStackBackTrace(1, 62, frames, nullptr);
    std::vector<std::string> names;
    for (USHORT i = 0; i < count; ++i) names.push_back(frame_name(frames[i]));

    return format_backtrace(names, full);
}

}  // namespace caserun::platform
