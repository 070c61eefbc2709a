// The process's command-line arguments as platform strings.
#pragma once

#include <string>
#include <vector>

namespace caserun::platform {

// The arguments, the program name first: argv's bytes on POSIX; on Windows the wide command line
// (GetCommandLineW, CommandLineToArgvW) as WTF-8, so an argument that is not valid Unicode is
// exactly one that is not valid UTF-8.
std::vector<std::string> process_arguments(int argc, char** argv);

}  // namespace caserun::platform
