// Test child: never reads its input; prints "bye" and exits with the code given as its argument.
#include <cstdlib>

#include "caserun/platform/console/console.hpp"

int main(int argc, char** argv) {
    (void)caserun::platform::write_stdout("bye\n");
    return argc > 1 ? std::atoi(argv[1]) : 0;
}
