// The clean-up an interrupt runs, called directly: the tool's tree ends before anything else, then
// the home, the ZAV_HOME guard and the JUnit temporary file are undone, and no child starts any
// more. It runs once per process, so this executable holds this one test. Where console control
// events cannot be sent (Wine), this is what covers an interrupt on Windows.
#include "caserun/platform/cleanup/interrupt.hpp"
#include "caserun/platform/cleanup/undo.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "caserun/platform/system/environment.hpp"
#include "caserun/platform/files/files.hpp"
#include "caserun/platform/process/process.hpp"
#include "caserun/run/report/writers/junit_file.hpp"
#include "suite/isolated_home.hpp"
#include "suite/scoped_env_var.hpp"
#include "tests/support/suite_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What the clean-up leaves locked for good: kept alive, never destroyed, and still reachable so
// that a leak checker does not count it.
struct Undone {
    caserun::platform::Child tool;
    std::optional<suite::IsolatedHome> home;
    std::optional<suite::ScopedEnvVar> guard;
    std::unique_ptr<caserun::ReportWriter> junit;
};
Undone* undone = nullptr;

TEST(InterruptCleanup, EndsTheTreeFirstThenUndoesHomeGuardAndJunitFileAndRefusesNewChildren) {
    const fs::path dir = fs::temp_directory_path() / ("interrupt-cleanup-" + std::to_string(caserun::platform::process_id()));
    fs::create_directories(dir);
    const suite_test::EnvOverride zav_home("ZAV_HOME", "before");
    undone = new Undone;

    caserun::platform::Command sleeper{suite_test::test_program("fake_vorn"), {}, {{"FAKE_VORN_MODE", "sleep"}}};
    auto started = caserun::platform::spawn(sleeper);
    ASSERT_TRUE(started.ok());
    undone->tool = std::move(started).value();
    undone->tool.stdin_pipe.close();

    auto home = suite::IsolatedHome::create();
    ASSERT_TRUE(home.ok());
    undone->home.emplace(std::move(home).value());
    const std::string home_path = undone->home->path();
    undone->guard.emplace(home_path);
    ASSERT_EQ(caserun::platform::get_env("ZAV_HOME"), home_path);

#ifndef _WIN32
    // Windows removes a file that is still open only when its last handle closes, which is when
    // the interrupted process ends: the Ctrl-Break test sees that.
    auto junit = caserun::open_junit_file((dir / "report.xml").string(), {}, false);
    ASSERT_TRUE(junit.ok());
    undone->junit = std::move(junit).value();
    ASSERT_FALSE(fs::is_empty(dir));
#endif

    // A step of the later stage sees the tool already ended.
    std::optional<caserun::platform::ExitStatus> seen;
    auto slot = caserun::platform::reserve_undo();
    ASSERT_TRUE(slot);
    caserun::platform::UndoStep check = slot->commit([&seen] {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!seen && std::chrono::steady_clock::now() < deadline) {
            auto waited = undone->tool.try_wait();
            if (waited.ok() && waited.value()) seen = *waited.value();
            else std::this_thread::sleep_for(10ms);
        }
    });

    caserun::platform::run_interrupt_cleanup();

    ASSERT_TRUE(seen) << "the tool was still running when the actions ran";
    EXPECT_FALSE(seen->success());
    EXPECT_FALSE(fs::exists(home_path));
    EXPECT_EQ(caserun::platform::get_env("ZAV_HOME"), "before");
    EXPECT_TRUE(fs::is_empty(dir)) << "the JUnit temporary file is left";

    auto late = caserun::platform::spawn(sleeper);
    ASSERT_FALSE(late.ok());
    EXPECT_EQ(late.error().kind, caserun::platform::ErrorKind::Interrupted);
    // Nothing more is made once the clean-up has begun.
    EXPECT_FALSE(caserun::platform::reserve_undo());
    auto late_home = suite::IsolatedHome::create();
    ASSERT_FALSE(late_home.ok());
    EXPECT_EQ(late_home.error().kind, caserun::platform::ErrorKind::Interrupted);

    // A second interrupt finds nothing left to do and returns.
    caserun::platform::run_interrupt_cleanup();
    fs::remove_all(dir);
}

}  // namespace
