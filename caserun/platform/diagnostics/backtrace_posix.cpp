// Stack backtraces with glibc's backtrace, the names demangled.
#include "caserun/platform/diagnostics/backtrace.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include <execinfo.h>

#include "caserun/platform/diagnostics/demangle.hpp"

namespace caserun::platform {

namespace {

// Frames come as "module(symbol+0x1f) [0x4011d6]"; the symbol is empty for functions the
// module does not export.
std::string frame_name(std::string_view raw) {
    const auto open = raw.find('(');
    const auto plus = raw.find_first_of("+)", open == std::string_view::npos ? 0 : open);
    if (open == std::string_view::npos || plus == std::string_view::npos || plus == open + 1) return std::string(raw);
    return demangle(std::string(raw.substr(open + 1, plus - open - 1)));
}


}  // namespace

std::string capture_backtrace(bool full) {
    std::vector<void*> addresses(256);
    const int count = ::backtrace(addresses.data(), static_cast<int>(addresses.size()));
    const std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(addresses.data(), count), &std::free);

    std::vector<std::string> names;
    // Frame 0 is this function itself.
    for (int i = 1; i < count; ++i) names.push_back(symbols ? frame_name(symbols.get()[i]) : std::string("<unknown>"));

    return format_backtrace(names, full);
}

}  // namespace caserun::platform
