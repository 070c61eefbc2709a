// Spawning, moving and joining threads, thread ids and the processor count.
#include "caserun/platform/system/thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <utility>

using caserun::platform::ErrorKind;

namespace {

TEST(SpawnThread, RunsTheBodyOnAThreadOfItsOwn) {
    // A plain integer is enough, since join() orders the thread's write before the reads below.
    // Still zero afterwards would mean that no id was stored.
    std::uint64_t inside = 0;
    auto thread = caserun::platform::spawn_thread("ids", 256 * 1024, [&] { inside = caserun::platform::current_thread_id(); });
    ASSERT_TRUE(thread.ok());
    thread.value().join();
    EXPECT_NE(inside, 0u);
    EXPECT_NE(inside, caserun::platform::current_thread_id());
}

TEST(SpawnThread, RefusedThreadIsWouldBlock) {
    // No system can map a stack of a petabyte; pthread reports that as EAGAIN, Windows as lack
    // of memory.
    bool ran = false;
    auto thread = caserun::platform::spawn_thread("huge", std::size_t{1} << 50, [&] { ran = true; });
    ASSERT_FALSE(thread.ok());
    EXPECT_EQ(thread.error().kind, ErrorKind::WouldBlock);
    // A refused spawn must not run the body at all, neither on a new thread nor on the caller's.
    EXPECT_FALSE(ran);
}

TEST(ThreadHandle, MoveAndDestructionJoin) {
    // Declared outside the block because the thread writes to it until the handle at the end of
    // the block has been destroyed.
    std::atomic<bool> finished{false};
    {
        auto spawned = caserun::platform::spawn_thread("late", 256 * 1024, [&] {
            // The delay keeps the thread running while its handle is moved twice, so a destructor
            // that did not wait would most likely leave finished false.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            finished = true;
        });
        ASSERT_TRUE(spawned.ok());
        // Moves the Thread out of the result, which itself stays ok; its value is now an empty
        // handle that can still be asked whether it is joinable. The thread passes from spawned to
        // moved to assigned, and only the last joins it.
        caserun::platform::Thread moved = std::move(spawned.value());
        EXPECT_FALSE(spawned.value().joinable());
        EXPECT_TRUE(moved.joinable());
        caserun::platform::Thread assigned;
        assigned = std::move(moved);
        EXPECT_FALSE(moved.joinable());
        EXPECT_TRUE(assigned.joinable());
    }
    EXPECT_TRUE(finished) << "destroying a joinable thread waits for it";

    auto joined = caserun::platform::spawn_thread("joined", 256 * 1024, [] {});
    ASSERT_TRUE(joined.ok());
    joined.value().join();
    // Once joined, the handle is empty, so its destruction has nothing left to wait for.
    EXPECT_FALSE(joined.value().joinable());
}

TEST(ThreadHandle, AssigningOverAJoinableThreadJoinsItFirst) {
    std::atomic<bool> first_finished{false};
    auto first = caserun::platform::spawn_thread("first", 256 * 1024, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        first_finished = true;
    });
    auto second = caserun::platform::spawn_thread("second", 256 * 1024, [] {});
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(second.ok());
    // The target still owns a running thread. The assignment has to wait for it before taking over
    // the second one, or the first would be left without an owner while it still uses
    // first_finished.
    first.value() = std::move(second.value());
    EXPECT_TRUE(first_finished);
    // The handle now stands for the second thread, which is joinable even if its empty body has
    // already ended.
    EXPECT_TRUE(first.value().joinable());
}

TEST(Processors, AtLeastOne) { EXPECT_GE(caserun::platform::available_parallelism(), 1u); }

}  // namespace
