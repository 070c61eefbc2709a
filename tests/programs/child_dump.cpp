// Test child: prints its arguments ("arg:" lines) and environment ("env:" lines).
#include <string>

#include "caserun/platform/console/console.hpp"
#include "caserun/platform/system/environment.hpp"

int main(int argc, char** argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) text += std::string("arg:") + argv[i] + "\n";
    for (const auto& [name, value] : caserun::platform::list_env()) text += "env:" + name + "=" + value + "\n";
    return caserun::platform::write_stdout(text) ? 0 : 1;
}
