// The owner of a descriptor: closed once, by whoever holds it last; handed on by moves and release.
#include "caserun/platform/system/owned_handle.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "caserun/platform/native/fd_posix.hpp"

namespace {

using caserun::platform::OwnedHandle;

// F_GETFD only reads the descriptor's flags, so asking does not change what is tested.
bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }
// errno is read only once fcntl has failed, as a successful call does not set it. EBADF tells a
// closed descriptor from other failures.
bool is_closed(int fd) { return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

// Plain numbers with no destructor: the tests can still ask about a descriptor after its owner
// closed it, and must close by hand an end that no owner takes. Both stay -1 if pipe2 fails, which
// the ASSERT_GE in each test catches.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) == 0) {
            read = fds[0];
            write = fds[1];
        }
    }
};

TEST(OwnedHandle, TheLastHolderClosesOnceAndAMoveLeavesNone) {
    const Pipe pipe;
    ASSERT_GE(pipe.read, 0);
    ::close(pipe.write);
    {
        OwnedHandle first(pipe.read);
        OwnedHandle second(std::move(first));
        EXPECT_FALSE(first.is_open());
        EXPECT_EQ(first.get(), OwnedHandle::none);
        first.reset();  // holds none: closes nothing
        EXPECT_TRUE(is_open(pipe.read));
        OwnedHandle third;
        third = std::move(second);
        EXPECT_EQ(third.get(), pipe.read);
        EXPECT_TRUE(is_open(pipe.read));
    }
    EXPECT_TRUE(is_closed(pipe.read));
}

TEST(OwnedHandle, MovingInClosesWhatWasHeldAndReleaseClosesNothing) {
    const Pipe pipe;
    ASSERT_GE(pipe.read, 0);
    OwnedHandle held(pipe.read);
    // The temporary owns the write end and gives it up to held, so its own destruction at the end
    // of the statement must leave that end open.
    held = OwnedHandle(pipe.write);
    EXPECT_TRUE(is_closed(pipe.read));
    EXPECT_EQ(held.release(), pipe.write);
    EXPECT_FALSE(held.is_open());
    EXPECT_TRUE(is_open(pipe.write));
    ::close(pipe.write);
}

TEST(OwnedHandle, TheDescriptorViewHandsItsOwnerOn) {
    const Pipe pipe;
    ASSERT_GE(pipe.read, 0);
    ::close(pipe.write);
    caserun::platform::posix::Fd fd(pipe.read);
    OwnedHandle taken = fd.take();
    EXPECT_FALSE(fd.valid());
    // After take() the view holds none, so this reset must not close the descriptor that taken now
    // owns.
    fd.reset();
    EXPECT_TRUE(is_open(pipe.read));
    // fd_of only looks: taken still owns the descriptor and closes it in the reset below.
    EXPECT_EQ(caserun::platform::posix::fd_of(taken), pipe.read);
    taken.reset();
    EXPECT_TRUE(is_closed(pipe.read));
}

}  // namespace
