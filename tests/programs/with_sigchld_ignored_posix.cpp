// Test launcher: runs the program of its arguments with SIGCHLD ignored, as some service managers
// and wrappers leave it (an ignored disposition survives exec).
#include <csignal>
#include <cstdio>

#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) return 64;
    std::signal(SIGCHLD, SIG_IGN);
    ::execv(argv[1], argv + 1);
    std::perror("with_sigchld_ignored");
    return 127;
}
