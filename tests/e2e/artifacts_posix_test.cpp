// Kept runs as a user sees them: a folder setting that cannot be used stops the run before any
// case; a full disk leaves no half-written case folder; what the user asked for (the JUnit file,
// the kept runs) follows the user's umask.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "caserun/platform/files/files.hpp"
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
    platform_test::CommandOutput run(const std::string& tool, const platform::Command::EnvChanges& env) {
        platform::Command command(SUITE_EXE, {"--exact", kCase});
        platform_test::clear_run_settings(command);
        command.set_env("CASERUN_BIN_EXE_vorn", tool).set_env("TMPDIR", (root_ / "homes").string());
        for (const auto& [name, value] : env) {
            if (value) command.set_env(name, *value);
        }
        auto done = platform_test::run_to_end(command);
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
    const std::string note = "note: the run of vorn plugin-session-start could not be kept: not written: " +
                             (small / "kept" / kCase / "home" / "big").string() + ": ";
    EXPECT_NE(done.stdout_bytes.find(note), std::string::npos) << done.stdout_bytes;
    EXPECT_NE(done.stdout_bytes.find("No space left on device"), std::string::npos) << done.stdout_bytes;
    EXPECT_TRUE(fs::is_directory(small / "kept"));
    EXPECT_TRUE(fs::is_empty(small / "kept")) << "a half-written case folder was left";
    EXPECT_TRUE(fs::is_empty(root_ / "homes"));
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
