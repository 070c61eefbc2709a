// An interrupt's clean-up while a case is still writing live instances into its home: the home is
// removed whole, and every write after the removal began is refused rather than made. The
// clean-up runs once per process, so this executable holds this one test.
#include "caserun/platform/cleanup/interrupt.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "suite/isolated_home.hpp"
#include "suite/live_instance.hpp"
#include "suite/cases.hpp"

namespace {

namespace fs = std::filesystem;

TEST(InterruptWhileFilling, TheHomeIsRemovedWholeAndLaterWritesAreRefused) {
    auto created = suite::IsolatedHome::create();
    ASSERT_TRUE(created.ok());
    suite::IsolatedHome home = std::move(created).value();
    const std::string path = home.path();

    std::atomic<int> written{0};
    std::atomic<bool> refused{false};
    std::string failure;
    std::thread writer([&] {
        try {
            for (int i = 0; i < 100000; ++i) {
                const bool filled = home.fill(
                    [&] { suite::write_live_instance(path, "instance-" + std::to_string(i), suite::SESSION_UUID); });
                if (!filled) {
                    refused = true;
                    return;
                }
                ++written;
            }
        } catch (...) {
            failure = "a write failed: the home went while it was being written";
        }
    });
    while (written < 50) std::this_thread::yield();

    caserun::platform::run_interrupt_cleanup();
    writer.join();

    EXPECT_EQ(failure, "");
    EXPECT_TRUE(refused) << "the writer was never stopped";
    EXPECT_FALSE(fs::exists(path)) << "the home was left with " << written << " instances written";
}

}  // namespace
