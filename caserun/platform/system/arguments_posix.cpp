// The command-line arguments on POSIX: argv's bytes as they are.
#include "caserun/platform/system/arguments.hpp"

namespace caserun::platform {

std::vector<std::string> process_arguments(int argc, char** argv) {
    std::vector<std::string> args;
    args.reserve(argc > 0 ? static_cast<std::size_t>(argc) : 0);
    for (int i = 0; i < argc && argv[i]; ++i) args.emplace_back(argv[i]);
    return args;
}

}  // namespace caserun::platform
