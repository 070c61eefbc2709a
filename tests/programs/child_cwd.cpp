// Test child: prints the folder it runs in, and nothing else.
#include "caserun/platform/console/console.hpp"
#include "caserun/platform/files/files.hpp"

int main() {
    auto here = caserun::platform::current_dir();
    if (!here) return 1;
    return caserun::platform::write_stdout(here.value()) ? 0 : 1;
}
