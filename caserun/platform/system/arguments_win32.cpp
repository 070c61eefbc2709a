// The command-line arguments on Windows, read from the wide command line as WTF-8.
#include "caserun/platform/system/arguments.hpp"

#include "caserun/platform/native/win32.hpp"

#include <shellapi.h>

namespace caserun::platform {

std::vector<std::string> process_arguments(int argc, char** argv) {
    // The narrow argv went through the ANSI code page, which loses what it cannot represent;
    // the wide command line has every argument as it was given.
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (!wide) {
        for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i]);
        return arguments;
    }
    arguments.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) arguments.push_back(win32::from_wide(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

}  // namespace caserun::platform
