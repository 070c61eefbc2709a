// Prints each argument after the program name on a line of its own, as hexadecimal bytes.
#include <cstdio>

#include "caserun/platform/system/arguments.hpp"

int main(int argc, char** argv) {
    const auto arguments = caserun::platform::process_arguments(argc, argv);
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        for (const char c : arguments[i]) std::printf("%02x", static_cast<unsigned char>(c));
        std::printf("\n");
    }
    return 0;
}
