// Thread names, stack sizes and ids as POSIX reports them, and the processor count.
#include "caserun/platform/system/thread.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

struct Seen {
    std::string name;
    std::size_t stack = 0;
    std::uint64_t id = 0;
    std::uint64_t os_id = 0;
};

// Starts a thread that records its own name, stack size and ids, and joins it before returning.
// The body writes to seen by reference, so the join both keeps seen alive long enough and makes
// the writes visible here. If the thread cannot start, the test is marked failed and the default
// values come back.
Seen observe_in_thread(const std::string& name, std::size_t stack) {
    Seen seen;
    auto thread = caserun::platform::spawn_thread(name, stack, [&] {
        // Larger than the 16 bytes Linux allows for a name with its NUL, so any cut comes from
        // spawn_thread and not from this buffer.
        char buffer[64] = {};
        ::pthread_getname_np(::pthread_self(), buffer, sizeof buffer);
        seen.name = buffer;
        pthread_attr_t attr;
        ::pthread_getattr_np(::pthread_self(), &attr);
        ::pthread_attr_getstacksize(&attr, &seen.stack);
        ::pthread_attr_destroy(&attr);
        seen.id = caserun::platform::current_thread_id();
        seen.os_id = static_cast<std::uint64_t>(::syscall(SYS_gettid));
    });
    EXPECT_TRUE(thread.ok());
    if (thread.ok()) thread.value().join();
    return seen;
}

TEST(SpawnThread, NamesTheThreadCutToTheSystemLimit) {
    // The limit is 15 bytes without the NUL. In the last case 14 bytes precede a two-byte
    // character; cutting at 15 would keep half of it, so the whole character must go.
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
    // One byte is below the least stack pthread accepts, and 3 MiB + 5 is no multiple of a page.
    // Such sizes have to be raised, hence a check for at least the request and not for equality.
    for (std::size_t stack : {std::size_t{1}, std::size_t{64 * 1024}, std::size_t{3 * 1024 * 1024 + 5}}) {
        const Seen seen = observe_in_thread("stack", stack);
        EXPECT_GE(seen.stack, stack);
    }
}

TEST(SpawnThread, ReportsTheOsThreadId) {
    const Seen seen = observe_in_thread("ids", 256 * 1024);
    EXPECT_EQ(seen.id, seen.os_id);
    EXPECT_EQ(caserun::platform::current_thread_id(), static_cast<std::uint64_t>(::syscall(SYS_gettid)));
}

TEST(Processors, AsTheSystemCountsThem) {
    EXPECT_EQ(caserun::platform::available_parallelism(), static_cast<std::size_t>(::sysconf(_SC_NPROCESSORS_ONLN)));
}

}  // namespace
