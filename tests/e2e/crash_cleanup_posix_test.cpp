// A case that crashes ends the process, as it must, by its signal; what can be undone safely on
// the way, the JUnit file's temporary file, is undone first.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <set>
#include <string>

#include "caserun/platform/files/files.hpp"
#include "tests/support/command_output.hpp"
#include "tests/support/file_contents.hpp"
#include "tests/support/run_settings.hpp"

namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer by a macro, Clang through __has_feature. The question to
// Clang has an #if of its own, because a preprocessor without __has_feature could not parse it as
// part of a longer condition.
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Runs each crashing case in a child process with the JUnit file on, then checks how the child
// ended and that the folder meant for the file is empty.
TEST(CrashCleanup, ACrashingCaseLeavesNoJunitTemporaryFileAndEndsByItsSignal) {
    const fs::path temp = fs::temp_directory_path() / ("crash-cleanup-" + std::to_string(caserun::platform::process_id()));
    fs::remove_all(temp);
    fs::create_directories(temp);
    // Removes the folder also when an ASSERT leaves the test early.
    const struct Removal {
        fs::path path;
        ~Removal() { fs::remove_all(path); }
    } removal{temp};

    struct Row {
        std::string name;
        int signal;
        bool sanitizer_reports;  // the address sanitizer's runtime takes this fault itself
    };
    for (const Row& row : {Row{"aborts", SIGABRT, false}, Row{"divides_by_zero", SIGFPE, true},
                           Row{"raises_sigbus", SIGBUS, true}, Row{"reads_nowhere", SIGSEGV, true},
                           Row{"traps", SIGILL, false}}) {
        caserun::platform::Command command(std::string(TEST_PROGRAM_DIR) + "/crashing_cases", {"--exact", row.name});
        platform_test::clear_run_settings(command);
        command.set_env("CASERUN_JUNIT_FILE", (temp / "crash.xml").string());
        auto output = platform_test::run_to_end(command);
        ASSERT_TRUE(output.ok());
        const auto& status = output.value().status;
        // Where the sanitizer handles the fault, the child may end by a signal or by an exit code
        // of its own, so any end but success is accepted.
        if (kSanitized && row.sanitizer_reports) {
            EXPECT_TRUE(status.signal || status.code != 0) << row.name;
        } else {
            // A child that exits without a signal counts as 0, which matches no row.
            EXPECT_EQ(status.signal.value_or(0), row.signal) << row.name << " " << output.value().stderr_bytes;
        }
        // Shows that the runner had begun its run; a program that never started would leave the
        // folder empty too.
        EXPECT_NE(output.value().stdout_bytes.find("running 1 test"), std::string::npos) << row.name;
        EXPECT_EQ(test_files::names_in(temp), std::set<std::string>{}) << row.name;
        // Leftovers of one row must not fail the rows after it.
        for (const auto& entry : fs::directory_iterator(temp)) fs::remove(entry.path());
    }
}

}  // namespace
