// The built suite with report files that cannot be written (a full file system under the JUnit
// file, the log file on a full device) and with settings whose values are not valid Unicode.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "caserun/platform/files/files.hpp"
#include "caserun/platform/process/command.hpp"
#include "caserun/platform/process/exchange.hpp"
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

// A report path where opening for writing would wait (a FIFO nobody reads) ends the run at once
// with an error that says so; one with a reader is written as any file. The two marker files of
// the test protocol are made without following a link, and only a regular file is ever cut.
TEST_F(ReportFiles, OpeningAReportPathNeverWaits) {
    const std::string fifo = (temp_ / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(temp_ / "precious") << "keep";
    fs::create_symlink(temp_ / "precious", temp_ / "link");
    const std::string link = (temp_ / "link").string();
    constexpr const char* kNoReader = "a FIFO that no process reads: opening it would wait until one does";
    constexpr const char* kLink = "a symbolic link, which is not followed";
    struct Row {
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> env;
        std::string error;  // how standard error begins
        std::string why;    // what it goes on to say
        std::string out;    // standard output: at most the warning before the report
    };
    const std::string deprecated = "warning: `--logfile` is deprecated";
    const std::vector<Row> rows = {
        {{"--logfile", fifo}, {}, "error: io error when listing tests: ", kNoReader, deprecated},
        {{}, {{"TEST_PREMATURE_EXIT_FILE", fifo}}, "error: cannot create the premature exit file " + fifo + ": ", kNoReader, ""},
        {{}, {{"TEST_SHARD_STATUS_FILE", fifo}}, "error: cannot create the shard status file " + fifo + ": ", kNoReader, ""},
        {{}, {{"TEST_PREMATURE_EXIT_FILE", link}}, "error: cannot create the premature exit file " + link + ": ", kLink, ""},
        {{}, {{"TEST_SHARD_STATUS_FILE", link}}, "error: cannot create the shard status file " + link + ": ", kLink, ""},
    };
    for (const Row& row : rows) {
        caserun::platform::Command command(SUITE_EXE, {"--test-threads", "1"});
        command.args.insert(command.args.end(), row.args.begin(), row.args.end());
        platform_test::clear_run_settings(command);
        command.set_env("CASERUN_BIN_EXE_vorn", VORN_EXE).set_env("TMPDIR", (temp_ / "homes").string());
        for (const auto& [name, value] : row.env) command.set_env(name, value);
        caserun::platform::ExchangeLimits limits;
        limits.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        auto run = caserun::platform::run_command(command, limits);
        ASSERT_TRUE(run.ok());
        const std::string shown = row.error + " ... " + row.why;
        ASSERT_EQ(run.value().end, caserun::platform::ExchangeEnd::Finished) << shown << ": the suite hung";
        const std::string err = run.value().stderr_bytes.take();
        EXPECT_EQ(run.value().status.code, 101u) << shown;
        EXPECT_EQ(run.value().stdout_bytes.take(), row.out) << shown;
        EXPECT_TRUE(err.starts_with(row.error)) << err;
        EXPECT_NE(err.find(row.why), std::string::npos) << err;
        EXPECT_EQ(test_files::slurp(temp_ / "precious"), "keep") << shown;
        EXPECT_TRUE(fs::is_symlink(temp_ / "link")) << shown;
    }
    EXPECT_TRUE(fs::is_empty(temp_ / "homes"));

    // With a reader, a FIFO is a log file like any other: `--logfile >(tee log)`.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const auto logged = run("vorn", {"--exact", "emits_auto_pick_on_clean_startup", "--logfile", fifo}, {});
    char buffer[4096];
    const ssize_t n = ::read(reader, buffer, sizeof buffer);
    ::close(reader);
    EXPECT_EQ(logged.status.code, 0u) << logged.stderr_bytes;
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), "ok emits_auto_pick_on_clean_startup\n");

    // A regular marker file that exists is cut to nothing, as before.
    std::ofstream(temp_ / "status") << "old";
    const auto sharded = run("vorn", {"--list"}, {{"TEST_SHARD_STATUS_FILE", (temp_ / "status").string()}});
    EXPECT_EQ(sharded.status.code, 0u) << sharded.stderr_bytes;
    EXPECT_EQ(fs::file_size(temp_ / "status"), 0u);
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
