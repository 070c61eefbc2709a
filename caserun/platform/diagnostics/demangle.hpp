// Readable C++ names from the names the compiler records for types and functions.
#pragma once

#include <string>

namespace caserun::platform {

// The demangled form of a mangled type or function name; the name unchanged when it is not one.
std::string demangle(const std::string& mangled);

// The demangled type of the exception being handled, "<unknown>" when there is none.
std::string current_exception_type_name();

}  // namespace caserun::platform
