// The built suite with report files that cannot be written (a full file system under the JUnit
// file, the log file on a full device) and with settings whose values are not valid Unicode.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "caserun/platform/files/files.hpp"
#include "caserun/platform/process/command.hpp"
#include "tests/support/command_output.hpp"
#include "tests/support/run_settings.hpp"
#include "tests/support/file_contents.hpp"

namespace {

namespace fs = std::filesystem;
using test_files::names_in;

class ReportFiles : public testing::Test {
protected:
    void SetUp() override {
        temp_ = fs::temp_directory_path() / ("report-files-" + std::to_string(caserun::platform::process_id()) + "-" +
                                             std::to_string(counter_++));
        fs::create_directories(temp_ / "homes");
    }
    void TearDown() override {
        if (mounted_) ::umount2((temp_ / "full").c_str(), MNT_DETACH);
        fs::remove_all(temp_);
    }

    // A file system of 16 KiB at temp/full, filled to the last byte; false when this process may
    // not mount one (not root, or no such right in this container).
    bool mount_full_file_system() {
        fs::create_directories(temp_ / "full");
        if (::geteuid() != 0 || ::mount("tmpfs", (temp_ / "full").c_str(), "tmpfs", 0, "size=16k") != 0) return false;
        mounted_ = true;
        const int fd = ::open((temp_ / "full" / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        const std::string block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
        return true;
    }

    // The suite on one worker against vorn itself ("vorn") or fake_vorn in `mode`, with `args`
    // and `env`.
    platform_test::CommandOutput run(const std::string& mode, const std::vector<std::string>& args,
                                     const std::vector<std::pair<std::string, std::string>>& env) {
        caserun::platform::Command command;
        command.program = SUITE_EXE;
        command.args = {"--test-threads", "1"};
        command.args.insert(command.args.end(), args.begin(), args.end());
        if (mode == "vorn") {
            command.set_env("CASERUN_BIN_EXE_vorn", VORN_EXE);
        } else {
            command.set_env("CASERUN_BIN_EXE_vorn", std::string(TEST_PROGRAM_DIR) + "/fake_vorn");
            command.set_env("FAKE_VORN_MODE", mode);
        }
        command.set_env("TMPDIR", (temp_ / "homes").string());
        platform_test::clear_run_settings(command);
        for (const auto& [name, value] : env) command.set_env(name, value);
        auto output = platform_test::run_to_end(command);
        EXPECT_TRUE(output.ok()) << caserun::platform::debug_string(output.error());
        return output.ok() ? std::move(output).value() : platform_test::CommandOutput{};
    }

    fs::path temp_;
    bool mounted_ = false;
    static inline int counter_ = 0;
};

// The console report ends whole, failures and summary, before the file's error; status 101.
void expect_whole_report_then_error(const platform_test::CommandOutput& output, const std::string& file) {
    EXPECT_EQ(output.status.code, 101u) << output.stderr_bytes;
    EXPECT_NE(output.stdout_bytes.find("\nfailures:\n\n---- "), std::string::npos) << output.stdout_bytes;
    EXPECT_NE(output.stdout_bytes.find("\ntest result: FAILED. 3 passed; 1 failed;"), std::string::npos)
        << output.stdout_bytes;
    EXPECT_TRUE(output.stdout_bytes.ends_with("s\n\n")) << output.stdout_bytes;
    EXPECT_EQ(output.stderr_bytes.rfind("error: io error when listing tests: ", 0), 0u) << output.stderr_bytes;
    EXPECT_NE(output.stderr_bytes.find(file), std::string::npos) << output.stderr_bytes;
}

TEST_F(ReportFiles, AJunitFileOnAFullFileSystemSilencesNotTheConsole) {
    if (!mount_full_file_system()) GTEST_SKIP() << "no file system of our own can be mounted here";
    const fs::path report = temp_ / "full" / "report.xml";
    const auto output = run("exit1", {}, {{"CASERUN_JUNIT_FILE", report.string()}});
    expect_whole_report_then_error(output, report.string());
    // Neither a document nor its temporary file stays.
    EXPECT_EQ(names_in(temp_ / "full"), std::set<std::string>{"filler"});
}

TEST_F(ReportFiles, ALogFileThatCannotBeWrittenSilencesNotTheConsole) {
    const auto output = run("exit1", {"--logfile", "/dev/full"}, {});
    expect_whole_report_then_error(output, "No space left on device");

    const auto listed = run("exit1", {"--list", "--logfile", "/dev/full"}, {});
    EXPECT_EQ(listed.status.code, 101u) << listed.stderr_bytes;
    EXPECT_TRUE(listed.stdout_bytes.ends_with("\n4 tests, 0 benchmarks\n")) << listed.stdout_bytes;
    EXPECT_EQ(listed.stderr_bytes.rfind("error: io error when listing tests: ", 0), 0u) << listed.stderr_bytes;
}

TEST_F(ReportFiles, SettingsThatAreNotValidUnicode) {
    // A path may hold such bytes: the JUnit file is written there.
    const fs::path report = temp_ / "r\xff.xml";
    const auto written = run("vorn", {}, {{"CASERUN_JUNIT_FILE", report.string()}});
    EXPECT_EQ(written.status.code, 0u) << written.stderr_bytes;
    EXPECT_TRUE(fs::is_regular_file(report));

    // A name filter is text: refused before any case runs, naming the variable.
    const auto filtered = run("vorn", {}, {{"TESTBRIDGE_TEST_ONLY", "clean\xff"}});
    EXPECT_EQ(filtered.status.code, 101u);
    EXPECT_EQ(filtered.stdout_bytes, "");
    EXPECT_EQ(filtered.stderr_bytes, "error: TESTBRIDGE_TEST_ONLY is not valid Unicode: \"clean\\xff\"\n");
}

}  // namespace
