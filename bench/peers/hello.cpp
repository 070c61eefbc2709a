// A C++ hello-world: the start-up the suite's listing is compared with.
#include <iostream>

int main() {
    std::cout << "Hello, world!\n";
    return 0;
}
