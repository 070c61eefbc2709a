// Test child: ends itself with SIGTERM.
#include <csignal>

int main() {
    std::raise(SIGTERM);
    return 0;
}
