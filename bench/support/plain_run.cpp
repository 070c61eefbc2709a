// posix_spawn with three pipes, then one poll loop over both outputs on the calling thread.
#include "bench/support/plain_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace bench {

namespace {

[[noreturn]] void die(const char* what) {
    std::fprintf(stderr, "plain_run: %s: %s\n", what, std::strerror(errno));
    std::exit(2);
}

}  // namespace

PlainOutput plain_run(const std::vector<std::string>& argv_texts, const EnvChanges& env, std::string_view input) {
    int in[2], out[2], err[2];
    // Close-on-exec keeps the original pipe ends out of the child. Otherwise it would hold a write
    // end of its own input and never see that input end.
    if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) die("pipe2");

    std::vector<std::string> args = argv_texts;
    std::vector<std::string> env_texts = environment_with(env);
    std::vector<char*> argv = c_pointers(args);
    std::vector<char*> envp = c_pointers(env_texts);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 do not carry the close-on-exec flag, so descriptors 0, 1 and 2 stay
    // open in the new program.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (rc != 0) {
        // posix_spawn returns its error number instead of setting errno, which is where die looks
        // for it.
        errno = rc;
        die("posix_spawn");
    }

    // A write may take only part of the input, so each round goes on from the bytes already
    // accepted.
    for (std::size_t done = 0; done < input.size();) {
        const ssize_t n = ::write(in[1], input.data() + done, input.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;  // the child closed its input
        done += static_cast<std::size_t>(n);
    }
    ::close(in[1]);

    PlainOutput result;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    char buffer[64 * 1024];
    int open = 2;
    // Counts the outputs that have not ended. Both are watched at once, because a child blocked on
    // a full error pipe would never finish an output being read alone.
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            die("poll");
        }
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, a hang-up included: read hands over the bytes still in
            // the pipe first and returns 0 only after them.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            ::close(fds[i].fd);
            // poll skips negative descriptors and clears their revents, so a finished output
            // neither wakes the loop nor is read again.
            fds[i].fd = -1;
            --open;
        }
    }

    int status = 0;
    // Waiting comes after both outputs have ended; done earlier, it could hang on a child still
    // blocked writing to a full pipe.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) die("waitpid");
    }
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the six X characters in place, so the
    // pattern then holds the real path.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/.tmpXXXXXX";
    if (!::mkdtemp(pattern.data())) die("mkdtemp");
    path_ = std::move(pattern);
}

TempDir::~TempDir() {
    // The overload taking an error code reports a failed removal there instead of throwing, which
    // in a destructor would end the process.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace bench
