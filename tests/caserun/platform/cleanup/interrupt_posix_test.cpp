// Interrupts on POSIX, each in a process of its own (the handling and the process's undo list are
// process-wide): the first signal runs the clean-up, then ends the process by that signal; a
// signal ignored at the start stays ignored; a process ending on its own account while the
// clean-up runs waits for the signal instead.
#include "caserun/platform/cleanup/interrupt.hpp"
#include "caserun/platform/cleanup/undo.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/file_contents.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
namespace platform = caserun::platform;

constexpr const char* kMarkerVariable = "INTERRUPT_TEST_MARKER";

class Interrupt : public testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // The death test's process runs this again: it finds the parent's name in the environment.
        if (!std::getenv(kMarkerVariable)) {
            const fs::path made = fs::temp_directory_path() / ("interrupt-marker-" + std::to_string(::getpid()));
            ::setenv(kMarkerVariable, made.c_str(), 1);
        }
        marker_ = std::getenv(kMarkerVariable);
        fs::remove(marker_);
    }
    void TearDown() override { fs::remove(marker_); }

    // Puts a step on the process's list that writes `word` to the marker file.
    platform::UndoStep& mark_on_undo(const std::string& word) {
        static platform::UndoStep step;
        step = platform::reserve_undo()->commit([path = marker_, word] { std::ofstream(path) << word; });
        return step;
    }

    fs::path marker_;
};

TEST_F(Interrupt, TheFirstSignalRunsTheCleanUpThenEndsTheProcessByThatSignal) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        EXPECT_EXIT(
            {
                platform::install_interrupt_handling();
                mark_on_undo("undone");
                ::kill(::getpid(), sig);
                std::this_thread::sleep_for(60s);
                std::_Exit(0);
            },
            testing::KilledBySignal(sig), "");
        EXPECT_EQ(test_files::slurp(marker_), "undone") << sig;
        fs::remove(marker_);
    }
}

TEST_F(Interrupt, ASignalIgnoredAtTheStartStaysIgnored) {
    EXPECT_EXIT(
        {
            ::signal(SIGINT, SIG_IGN);
            platform::install_interrupt_handling();
            mark_on_undo("undone");
            ::kill(::getpid(), SIGINT);
            std::this_thread::sleep_for(200ms);
            std::_Exit(platform::undo_begun() ? 1 : 7);
        },
        testing::ExitedWithCode(7), "");
    EXPECT_FALSE(fs::exists(marker_));
}

// The process was about to end with status 3, but the clean-up had begun: it ends by the signal,
// after the clean-up, not by its own exit in the middle of it.
TEST_F(Interrupt, AProcessEndingOnItsOwnWaitsForTheInterruptsEnd) {
    EXPECT_EXIT(
        {
            platform::install_interrupt_handling();
            auto slot = platform::reserve_undo();
            static platform::UndoStep slow = slot->commit([path = marker_] {
                std::this_thread::sleep_for(200ms);
                std::ofstream(path) << "undone";
            });
            ::kill(::getpid(), SIGTERM);
            while (!platform::undo_begun()) std::this_thread::sleep_for(1ms);
            platform::wait_if_interrupted();
            std::_Exit(3);
        },
        testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(test_files::slurp(marker_), "undone");
}

}  // namespace
