// Raw writes to standard output and error, their errors and terminal detection, on POSIX.
#include "caserun/platform/console/console.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using caserun::platform::ErrorKind;

namespace {

// Points a standard descriptor at another file for the length of one call, then puts it back.
template <class F>
auto with_fd_redirected(int fd, int target, F&& body) {
    // Text still waiting in stdio buffers goes out before the descriptor changes; otherwise it
    // would be written to the target and mix with the bytes under test.
    std::fflush(nullptr);
    const int saved = ::dup(fd);
    ::dup2(target, fd);
    // The result is kept until the descriptor is back, so that the caller's assertions run, and
    // print, with the real stream in place.
    auto result = body();
    ::dup2(saved, fd);
    ::close(saved);
    return result;
}

// A row ties a descriptor number to the function that writes to it, so a test can redirect the one
// and call the other.
struct Stream {
    const char* name;
    int fd;
    caserun::platform::Result<void> (*write)(std::string_view);
};
const std::vector<Stream> streams = {{"stdout", 1, caserun::platform::write_stdout}, {"stderr", 2, caserun::platform::write_stderr}};

TEST(ConsoleWrite, VanishedReaderGivesBrokenPipeNotSignal) {
    for (const auto& s : streams) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        ::close(fds[0]);
        // The read end is closed by now, so the write fails with EPIPE. By default the system
        // would also send SIGPIPE, which would end the test process here; getting as far as the
        // assertions shows that it did not.
        const auto result = with_fd_redirected(s.fd, fds[1], [&] { return s.write("lost\n"); });
        ::close(fds[1]);
        ASSERT_FALSE(result.ok()) << s.name;
        EXPECT_EQ(result.error().kind, ErrorKind::BrokenPipe) << s.name;
    }
}

TEST(ConsoleWrite, FullDeviceGivesStorageFull) {
    // On Linux this device refuses writes with ENOSPC, which gives a full disk without filling
    // one.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    for (const auto& s : streams) {
        const auto result = with_fd_redirected(s.fd, full, [&] { return s.write("x"); });
        ASSERT_FALSE(result.ok()) << s.name;
        EXPECT_EQ(result.error().kind, ErrorKind::StorageFull) << s.name;
    }
    ::close(full);
}

TEST(ConsoleWrite, DeliversEveryByteThroughASmallPipe) {
    std::string payload;
    // Running numbers make a lost, repeated or swapped piece visible. The text starts "0\n1 2 3 4
    // 5 6 7\n8" and stops once it has reached 1 MiB, far more than a pipe holds by default.
    for (int i = 0; payload.size() < (1 << 20); ++i) payload += std::to_string(i) + (i % 7 ? " " : "\n");
    for (const auto& s : streams) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        std::string received;
        // Reading has to go on during the write: with nobody emptying the pipe, the writer would
        // block as soon as it was full.
        std::thread reader([&] {
            char buffer[4096];
            ssize_t n;
            while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) received.append(buffer, static_cast<std::size_t>(n));
        });
        const auto result = with_fd_redirected(s.fd, fds[1], [&] { return s.write(payload); });
        ::close(fds[1]);
        // The reader ends when read gives 0, which needs every write end closed: the copy on the
        // standard descriptor went when that was put back, the other one just above. Joining
        // earlier would wait forever.
        reader.join();
        ::close(fds[0]);
        EXPECT_TRUE(result.ok()) << s.name;
        EXPECT_EQ(received.size(), payload.size()) << s.name;
        // Compared inside EXPECT_TRUE so that a mismatch does not print both megabyte texts.
        EXPECT_TRUE(received == payload) << s.name;
    }
}

TEST(TerminalDetection, TtyIsTerminalFileIsNot) {
    // A pseudo-terminal gives a real terminal even where the tests run without one. O_NOCTTY keeps
    // it from becoming the process's controlling terminal, and the other side can be opened only
    // after grantpt and unlockpt.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int tty = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(tty, 0);
    EXPECT_TRUE(with_fd_redirected(1, tty, [] { return caserun::platform::stdout_is_terminal(); }));
    ::close(tty);
    ::close(master);

    // The null device is a character device, as a terminal is, so telling files from devices would
    // not be enough to pass.
    const int null = ::open("/dev/null", O_WRONLY);
    EXPECT_FALSE(with_fd_redirected(1, null, [] { return caserun::platform::stdout_is_terminal(); }));
    ::close(null);
}

TEST(TerminalDetection, NoWindowsConsoleHere) {
    EXPECT_FALSE(caserun::platform::has_windows_console());
    EXPECT_FALSE(caserun::platform::console_text_attributes());
    // Nothing to compare here: the call must merely return where there is no console.
    caserun::platform::set_console_text_attributes(0x07);
}

}  // namespace
