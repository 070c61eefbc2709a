// A case that crashes ends the process, as it must, by its signal (on Windows with its exception
// code); what can be undone safely on the way, the JUnit file's temporary file, is undone first.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "caserun/platform/files/files.hpp"
#include "tests/support/command_output.hpp"
#include "tests/support/file_contents.hpp"
#include "tests/support/run_settings.hpp"
#include "tests/support/sanitizer.hpp"

namespace {

namespace fs = std::filesystem;

using platform_test::kSanitized;

// Each way a case can end the whole process: a fault, an abort, a signal it raises, and an
// uncatchable failure (which ends it with 101 and no clean-up), each with the JUnit file on.
TEST(CrashCleanup, ACrashingCaseLeavesNoJunitTemporaryFileAndEndsByItsSignal) {
    const fs::path temp = fs::temp_directory_path() / ("crash-cleanup-" + std::to_string(caserun::platform::process_id()));
    fs::remove_all(temp);
    fs::create_directories(temp);
    const struct Removal {
        fs::path path;
        ~Removal() { fs::remove_all(path); }
    } removal{temp};

    struct Row {
        std::string name;
        int signal;                // POSIX: the signal that ends the process; 0: it exits with `code`
        std::uint32_t code;        // Windows: the exit code it ends with
        bool sanitizer_reports;    // the address sanitizer's runtime takes this fault itself
    };
    const std::vector<Row> rows = {
        {"aborts", SIGABRT, 3, false},
        {"divides_by_zero", SIGFPE, 0xC0000094u, true},
#ifdef SIGBUS
        {"raises_sigbus", SIGBUS, 0, true},
#endif
        {"reads_nowhere", SIGSEGV, 0xC0000005u, true},
        {"terminates", 0, 101, false},
        {"traps", SIGILL, 0xC000001Du, false},
    };
    for (const Row& row : rows) {
        caserun::platform::Command command(std::string(TEST_PROGRAM_DIR) + "/crashing_cases" + EXE_SUFFIX,
                                           {"--exact", row.name});
        platform_test::clear_run_settings(command);
        command.set_env("CASERUN_JUNIT_FILE", (temp / "crash.xml").string());
        auto output = platform_test::run_to_end(command);
        ASSERT_TRUE(output.ok());
        const auto& status = output.value().status;
#ifdef _WIN32
        EXPECT_EQ(status.code, row.code) << row.name << " " << output.value().stderr_bytes;
#else
        if (kSanitized && row.sanitizer_reports) {
            EXPECT_TRUE(status.signal || status.code != 0) << row.name;
        } else if (row.signal == 0) {
            EXPECT_FALSE(status.signal) << row.name;
            EXPECT_EQ(status.code, row.code) << row.name;
        } else {
            EXPECT_EQ(status.signal.value_or(0), row.signal) << row.name << " " << output.value().stderr_bytes;
        }
#endif
        EXPECT_NE(output.value().stdout_bytes.find("running 1 test"), std::string::npos) << row.name;
        EXPECT_EQ(test_files::names_in(temp), std::set<std::string>{}) << row.name;
        for (const auto& entry : fs::directory_iterator(temp)) fs::remove(entry.path());
    }
}

}  // namespace
