// Demangling through the C++ ABI library, the same for every platform this builds on.
#include "caserun/platform/diagnostics/demangle.hpp"

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include <cxxabi.h>

namespace caserun::platform {

std::string demangle(const std::string& mangled) {
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> text(
        abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
    return status == 0 && text ? std::string(text.get()) : mangled;
}

std::string current_exception_type_name() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type == nullptr) return "<unknown>";
    return demangle(type->name());
}

}  // namespace caserun::platform
