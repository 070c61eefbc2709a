// The tiny tool of the runs benchmark, linked statically so that nothing is loaded at its start:
// reads its standard input to the end, answers one line, exits 0.
#include <unistd.h>

int main() {
    char buffer[4096];
    while (::read(0, buffer, sizeof buffer) > 0) {
    }
    static const char reply[] = "ok\n";
    return ::write(1, reply, sizeof reply - 1) == sizeof reply - 1 ? 0 : 1;
}
