// Kept runs as a user sees them: a folder setting that cannot be used stops the run before any
// case; a full disk leaves no half-written case folder; what the user asked for (the JUnit file,
// the kept runs) follows the user's umask.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "caserun/platform/files/files.hpp"
#include "caserun/platform/process/process.hpp"
#include "tests/support/command_output.hpp"
#include "tests/support/run_settings.hpp"

namespace {

namespace fs = std::filesystem;
namespace platform = caserun::platform;

constexpr const char* kCase = "emits_auto_pick_on_clean_startup";

class KeptRuns : public testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("kept-runs-" + std::to_string(::getpid()) + "-" +
                                             testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "homes");
    }
    void TearDown() override {
        if (mounted_) ::umount2(mounted_->c_str(), MNT_DETACH);
        fs::remove_all(root_);
    }

    // The suite's one case against `tool`, with `env` on top of a clean setting of its own.
    platform::Command suite(const std::string& tool, const platform::Command::EnvChanges& env) {
        platform::Command command(SUITE_EXE, {"--exact", kCase});
        platform_test::clear_run_settings(command);
        command.set_env("CASERUN_BIN_EXE_vorn", tool).set_env("TMPDIR", (root_ / "homes").string());
        for (const auto& [name, value] : env) {
            if (value) command.set_env(name, *value);
        }
        return command;
    }
    platform_test::CommandOutput run(const std::string& tool, const platform::Command::EnvChanges& env) {
        auto done = platform_test::run_to_end(suite(tool, env));
        EXPECT_TRUE(done.ok());
        return done.ok() ? std::move(done).value() : platform_test::CommandOutput{};
    }

    // A tool that fails after writing `megabytes` MB into its home.
    std::string failing_tool(int megabytes) {
        const fs::path script = root_ / "vorn.sh";
        std::ofstream(script) << "#!/bin/sh\ncat >/dev/null\nhead -c " << megabytes << "000000 /dev/zero >\"$HOME/big\"\n"
                              << "echo 'a reply' ; echo 'the tool failed' >&2\nexit 1\n";
        fs::permissions(script, fs::perms::owner_all);
        return script.string();
    }

    fs::path root_;
    std::optional<fs::path> mounted_;
};

TEST_F(KeptRuns, AFolderSettingThatCannotBeUsedStopsTheRunBeforeAnyCase) {
    std::ofstream(root_ / "a-file") << "x";
    fs::create_symlink(root_ / "nowhere", root_ / "dangling");
    struct Row {
        std::string variable;
        fs::path dir;
    };
    for (const Row& row : {Row{"CASERUN_ARTIFACT_DIR", root_ / "a-file"}, Row{"CASERUN_ARTIFACT_DIR", root_ / "dangling"},
                           Row{"TEST_UNDECLARED_OUTPUTS_DIR", root_ / "a-file" / "below"}}) {
        const auto done = run(VORN_EXE, {{row.variable, row.dir.string()}});
        EXPECT_EQ(done.status.code, 101u) << row.dir;
        EXPECT_EQ(done.stdout_bytes, "") << row.dir;
        EXPECT_TRUE(done.stderr_bytes.starts_with("error: cannot keep failing runs in " + row.dir.string() + " (" +
                                                  row.variable + "): "))
            << done.stderr_bytes;
    }
    EXPECT_FALSE(fs::exists(root_ / "nowhere"));
    EXPECT_TRUE(fs::is_empty(root_ / "homes"));

    // A usable one that is missing is accepted, and a passing run leaves nothing: not even it.
    const auto done = run(VORN_EXE, {{"CASERUN_ARTIFACT_DIR", (root_ / "new" / "kept").string()}});
    EXPECT_EQ(done.status.code, 0u) << done.stderr_bytes;
    EXPECT_FALSE(fs::exists(root_ / "new"));
}

// A tool that wrote 100 MB into its home fails; the kept-runs folder is a 1 MB file system. The
// folder of the case would hold files cut short: it is gone, and the note says why.
TEST_F(KeptRuns, AFullDiskLeavesNoHalfWrittenCaseFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    const fs::path small = root_ / "small";
    fs::create_directories(small);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "no tmpfs could be mounted: " << std::strerror(errno);
    mounted_ = small;

    const auto done = run(failing_tool(100), {{"CASERUN_ARTIFACT_DIR", (small / "kept").string()}});
    EXPECT_EQ(done.status.code, 101u);
    // The record is written under a temporary name, which the note names.
    const std::string note = "note: the run of vorn plugin-session-start could not be kept: not written: " +
                             (small / "kept" / ("." + std::string(kCase) + "-")).string();
    EXPECT_NE(done.stdout_bytes.find(note), std::string::npos) << done.stdout_bytes;
    EXPECT_NE(done.stdout_bytes.find(".tmp/home/big: "), std::string::npos) << done.stdout_bytes;
    EXPECT_NE(done.stdout_bytes.find("No space left on device"), std::string::npos) << done.stdout_bytes;
    EXPECT_FALSE(fs::exists(small / "kept")) << "a half-written case folder, or the folder made for it, was left";
    EXPECT_TRUE(fs::is_empty(root_ / "homes"));
}

// SIGINT the moment anything of the kept run shows in its folder, while a 30 MB home is being
// copied: the interrupt leaves the run whole or absent, never a folder cut short, and nothing else.
TEST_F(KeptRuns, AnInterruptWhileARunIsKeptLeavesItWholeOrAbsent) {
    const fs::path dir = root_ / "kept";
    const std::string tool = failing_tool(30);
    int interrupted = 0;
    for (int round = 0; round < 3; ++round) {
        auto started = platform::spawn(suite(tool, {{"CASERUN_ARTIFACT_DIR", dir.string()}}));
        ASSERT_TRUE(started.ok());
        platform::Child child = std::move(started).value();
        child.stdin_pipe.close();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        const auto keeping = [&] {
            std::error_code ignored;
            for (const auto& entry : fs::directory_iterator(dir, ignored)) {
                if (entry.path().filename().string().find(kCase) != std::string::npos) return true;
            }
            return false;
        };
        while (!keeping() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        ASSERT_EQ(::kill(static_cast<pid_t>(child.native_handle()), SIGINT), 0);
        const auto status = child.wait();
        ASSERT_TRUE(status.ok());
        if (status.value().signal == std::optional<int>(SIGINT)) ++interrupted;
        else EXPECT_EQ(status.value().code, 101u) << "the run neither failed nor ended by the interrupt";

        EXPECT_TRUE(fs::is_empty(root_ / "homes"));
        // Absent: with the folder made for it.
        if (!fs::exists(dir)) continue;
        for (const auto& entry : fs::directory_iterator(dir)) {
            const fs::path kept = entry.path();
            std::set<std::string> names;
            for (const auto& file : fs::directory_iterator(kept)) names.insert(file.path().filename());
            EXPECT_EQ(names, (std::set<std::string>{"event.json", "stdout", "stderr", "exit_status", "home"})) << kept;
            EXPECT_TRUE(fs::exists(kept / "home" / "big") && fs::file_size(kept / "home" / "big") == 30'000'000u)
                << kept << ": the copy of the home was cut";
            fs::remove_all(kept);
        }
    }
    EXPECT_GT(interrupted, 0) << "no run was interrupted while its run was kept";
}

// Four suites started at once with one artifacts folder that does not exist yet, as
// `ctest -j4 -L hook` starts them: each one's start-up trial leaves the others' alone, and no
// probe of a trial stays.
TEST_F(KeptRuns, FourSuitesAtOnceWithANewFolderAllRun) {
    int refused = 0;
    std::string first_refusal;
    for (int round = 0; round < 25; ++round) {
        const fs::path dir = root_ / ("new-" + std::to_string(round)) / "deeper" / "kept";
        std::vector<platform::Child> suites;
        for (int i = 0; i < 4; ++i) {
            auto started = platform::spawn(suite(VORN_EXE, {{"CASERUN_ARTIFACT_DIR", dir.string()}}));
            ASSERT_TRUE(started.ok());
            suites.push_back(std::move(started).value());
            suites.back().stdin_pipe.close();
        }
        for (platform::Child& child : suites) {
            const auto status = child.wait();
            ASSERT_TRUE(status.ok());
            if (status.value().success()) continue;
            ++refused;
            char buffer[4096];
            for (auto n = child.stderr_pipe.read(buffer); n.ok() && n.value() > 0; n = child.stderr_pipe.read(buffer)) {
                if (first_refusal.size() < 4096) first_refusal.append(buffer, n.value());
            }
        }
    }
    EXPECT_EQ(refused, 0) << "of 100 suites; the first said: " << first_refusal;
    std::vector<std::string> probes;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
        if (entry.path().filename().string().starts_with(".caserun-probe-")) probes.push_back(entry.path());
    }
    EXPECT_EQ(probes, std::vector<std::string>{});
}

TEST_F(KeptRuns, TheJunitFileAndTheKeptRunFollowTheUsersUmask) {
    const mode_t old_umask = ::umask(022);
    const auto done = run(failing_tool(0), {{"CASERUN_ARTIFACT_DIR", (root_ / "kept").string()},
                                            {"CASERUN_JUNIT_FILE", (root_ / "report.xml").string()}});
    ::umask(old_umask);
    EXPECT_EQ(done.status.code, 101u);
    const auto mode = [](const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    };
    const fs::path kept = root_ / "kept" / kCase;
    EXPECT_EQ(mode(root_ / "report.xml"), 0644u);
    EXPECT_EQ(mode(root_ / "kept"), 0755u);
    EXPECT_EQ(mode(kept), 0755u);
    EXPECT_EQ(mode(kept / "stdout"), 0644u);
    EXPECT_EQ(mode(kept / "home"), 0755u);
    EXPECT_EQ(mode(kept / "home" / "big"), 0644u);
}

}  // namespace
