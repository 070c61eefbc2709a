// Prints every environment variable as "name=value", one a line, values as hexadecimal bytes.
#include <cstdio>

#include "caserun/platform/system/environment.hpp"

int main() {
    for (const auto& [name, value] : caserun::platform::list_env()) {
        std::printf("%s=", name.c_str());
        for (const char c : value) std::printf("%02x", static_cast<unsigned char>(c));
        std::printf("\n");
    }
    return 0;
}
