// Named threads with a stack size, joining, thread ids and the processor count.
#include "platform/thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

using platform::ErrorKind;

namespace {

// Starts threads through platform::spawn_thread and compares what they see from inside with what
// was asked for. observe_in_thread() has the new thread record its name, stack size and ids in a
// Seen, which the tests then check. The remaining tests cover a refused start, the moving and
// joining of handles, and the processor count.
struct Seen {
    std::string name;
    std::size_t stack = 0;
    std::uint64_t id = 0;
    std::uint64_t os_id = 0;
};

Seen observe_in_thread(const std::string& name, std::size_t stack) {
    Seen seen;
    auto thread = platform::spawn_thread(name, stack, [&] {
        char buffer[64] = {};
        ::pthread_getname_np(::pthread_self(), buffer, sizeof buffer);
        seen.name = buffer;
        pthread_attr_t attr;
        ::pthread_getattr_np(::pthread_self(), &attr);
        ::pthread_attr_getstacksize(&attr, &seen.stack);
        ::pthread_attr_destroy(&attr);
        seen.id = platform::current_thread_id();
        seen.os_id = static_cast<std::uint64_t>(::syscall(SYS_gettid));
    });
    EXPECT_TRUE(thread.ok());
    // The thread writes to the local seen by reference, so it must have ended before seen is read
    // or returned.
    if (thread.ok()) thread.value().join();
    return seen;
}

TEST(SpawnThread, NamesTheThreadCutToTheSystemLimit) {
    // Linux keeps 15 bytes of a thread name plus the closing zero. The last name has 14 bytes and
    // a two-byte letter; a cut at 15 would split that letter, so it goes as a whole.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"short", "short"},
        {"exactly_15_byte", "exactly_15_byte"},
        {"emits_auto_pick_on_clean_startup", "emits_auto_pick"},
        {"fourteen_bytes\xC3\xA9", "fourteen_bytes"},
    };
    for (const auto& [name, os_name] : cases) {
        const Seen seen = observe_in_thread(name, 256 * 1024);
        EXPECT_EQ(seen.name, os_name) << name;
    }
}

TEST(SpawnThread, GivesTheRequestedStackSize) {
    // 1 is below the system's minimum stack and 3 MiB + 5 is no whole number of pages, so the real
    // size may be larger than the request.
    for (std::size_t stack : {std::size_t{1}, std::size_t{64 * 1024}, std::size_t{3 * 1024 * 1024 + 5}}) {
        const Seen seen = observe_in_thread("stack", stack);
        EXPECT_GE(seen.stack, stack);
    }
}

TEST(SpawnThread, ReportsTheOsThreadId) {
    const Seen seen = observe_in_thread("ids", 256 * 1024);
    EXPECT_EQ(seen.id, seen.os_id);
    EXPECT_NE(seen.id, platform::current_thread_id());
    EXPECT_EQ(platform::current_thread_id(), static_cast<std::uint64_t>(::syscall(SYS_gettid)));
}

TEST(SpawnThread, RefusedThreadIsWouldBlock) {
    // No system can map a stack of a petabyte, and pthread reports that as EAGAIN.
    bool ran = false;
    auto thread = platform::spawn_thread("huge", std::size_t{1} << 50, [&] { ran = true; });
    ASSERT_FALSE(thread.ok());
    EXPECT_EQ(thread.error().kind, ErrorKind::WouldBlock);
    EXPECT_FALSE(ran);
}

TEST(ThreadHandle, MoveAndDestructionJoin) {
    std::atomic<bool> finished{false};
    {
        auto spawned = platform::spawn_thread("late", 256 * 1024, [&] {
            // The pause makes it likely that the thread still runs when the block ends, so
            // finished is true afterwards only if the destructor waited.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            finished = true;
        });
        ASSERT_TRUE(spawned.ok());
        platform::Thread moved = std::move(spawned.value());
        EXPECT_FALSE(spawned.value().joinable());
        EXPECT_TRUE(moved.joinable());
        platform::Thread assigned;
        // The handle has now moved twice, and only its last owner may join the thread.
        assigned = std::move(moved);
        EXPECT_FALSE(moved.joinable());
        EXPECT_TRUE(assigned.joinable());
    }
    EXPECT_TRUE(finished) << "destroying a joinable thread waits for it";

    auto joined = platform::spawn_thread("joined", 256 * 1024, [] {});
    ASSERT_TRUE(joined.ok());
    joined.value().join();
    EXPECT_FALSE(joined.value().joinable());
}

TEST(Processors, AtLeastOne) {
    EXPECT_GE(platform::available_parallelism(), 1u);
    EXPECT_EQ(platform::available_parallelism(), static_cast<std::size_t>(::sysconf(_SC_NPROCESSORS_ONLN)));
}

}  // namespace
