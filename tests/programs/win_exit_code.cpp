// Exits with the 32-bit code given as its one argument, in decimal.
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    // On Windows the whole 32-bit value reaches the parent; POSIX keeps its low 8 bits.
    std::exit(static_cast<int>(static_cast<unsigned>(std::stoul(argv[1]))));
}
