// Golden files: comparing, the update mode, the scrubber, and the messages of each failure.
#include "caserun/golden.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "caserun/check.hpp"
#include "caserun/platform/files/files.hpp"
#include "caserun/platform/system/environment.hpp"
#include "tests/support/check_failure.hpp"
#include "tests/support/file_contents.hpp"

namespace {

using check_failure::failure_of;

// A folder of the test's own, removed after it, and CASERUN_UPDATE_GOLDEN unset unless the test sets it.
class GoldenTest : public testing::Test {
protected:
    void SetUp() override {
        // A value inherited from the environment would turn the comparisons into writes, and tests
        // expecting a failure would then see none. The result is dropped on purpose, as the
        // variable is usually not there.
        static_cast<void>(caserun::platform::remove_env(caserun::kUpdateGoldenVar));
        // The process id keeps test programs running at the same time apart, and the test's name
        // separates the tests within one program.
        dir_ = std::filesystem::temp_directory_path() /
               ("caserun-golden-test-" + std::to_string(caserun::platform::process_id()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        // The environment belongs to the whole process, so a test that turned the update mode on
        // must not leave it on for the next.
        static_cast<void>(caserun::platform::remove_env(caserun::kUpdateGoldenVar));
        // With an error code the removal does not throw, so a file that cannot be deleted does not
        // fail the test.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    void write(const std::string& name, const std::string& bytes) {
        // A failed ASSERT returns from this helper only; the test that called it carries on with
        // the failure recorded.
        ASSERT_TRUE(caserun::platform::write_file(in_dir(name), bytes));
    }
    // A path in the folder, written with '/' (which Windows takes too), so that the messages are
    // alike everywhere.
    std::string in_dir(const std::string& name) const { return dir_.generic_string() + "/" + name; }
    // The message with the test's folder as <dir>, so that a golden file can hold it.
    std::string scrubbed(std::string message) const {
        const std::string dir = dir_.generic_string();
        // Each search starts again from the beginning and ends once no occurrence is left, which
        // works because the replacement does not contain the folder's path.
        for (std::size_t at; (at = message.find(dir)) != std::string::npos;) message.replace(at, dir.size(), "<dir>");
        return message;
    }
    std::filesystem::path dir_;
};

TEST_F(GoldenTest, PassesWhenTheTextEqualsTheFile) {
    write("same.txt", "line 1\nline 2\n");
    const std::filesystem::path path = dir_ / "same.txt";
    // An empty message from failure_of stands for a check that passed. The two lines also cover
    // both ways of giving the arguments: a string with a path, and a literal with a path held as a
    // string.
    EXPECT_EQ(failure_of([&] { CASERUN_CHECK_GOLDEN(std::string("line 1\nline 2\n"), path); }).message, "");
    EXPECT_EQ(failure_of([&] { CASERUN_CHECK_GOLDEN("line 1\nline 2\n", path.string()); }).message, "");
}

TEST_F(GoldenTest, ShowsWhatFailed) {
    write("report.txt", "took 1.5s\nok\n");
    write("short.txt", "a");
    // A folder where the golden file should be exists but cannot be read as a file, which is a
    // different failure from a missing one.
    std::filesystem::create_directories(dir_ / "a folder.txt");
    const std::string report = "took 1.6s\nok\n";
    std::string messages;
    // Takes any callable, since each lambda passed has a type of its own, and gathers the messages
    // under headings so that one golden file covers them all.
    const auto row = [&](const std::string& name, auto body) {
        messages += "==== " + name + "\n" + scrubbed(failure_of(body).message) + "\n";
    };
    row("a text that differs", [&] { CASERUN_CHECK_GOLDEN(report, in_dir("report.txt")); });
    row("a single line", [&] { CASERUN_CHECK_GOLDEN("b", in_dir("short.txt")); });
    row("a missing file", [&] { CASERUN_EXPECT_GOLDEN(report, in_dir("missing.txt")); });
    golden::expect_file(std::filesystem::path(GOLDEN_DIR) / "checks" / "golden.txt", messages);
    // The system's words for it vary.
    const auto folder = failure_of([&] { CASERUN_CHECK_GOLDEN(report, dir_ / "a folder.txt"); });
    // Only the fixed words before the system's reason are compared, and this case stays out of the
    // golden file.
    EXPECT_NE(folder.message.find(" failed\nthe golden file cannot be read: "), std::string::npos) << folder.message;
}

TEST_F(GoldenTest, TheScrubberReplacesWhatVariesBeforeTheComparison) {
    write("timed.txt", "took <time>\nin <dir>\n");
    // Applied to the checked text, while the file already holds the placeholders: "took 0.25s"
    // becomes "took <time>" and so equals the stored line.
    const auto scrub = [&](std::string text) {
        return scrubbed(std::regex_replace(text, std::regex(R"(\d+\.\d+s)"), "<time>"));
    };
    const std::string output = "took 0.25s\nin " + dir_.generic_string() + "\n";
    EXPECT_EQ(failure_of([&] { CASERUN_CHECK_GOLDEN(output, dir_ / "timed.txt", scrub); }).message, "");
    const auto failed = failure_of([&] { CASERUN_CHECK_GOLDEN(output + "more\n", dir_ / "timed.txt", scrub); });
    // The context line reads "<dir>" and not the real folder, so the diff is made from the
    // scrubbed text. A plus marks what the text has and the file lacks.
    EXPECT_NE(failed.message.find("\n in <dir>\n+more\n"), std::string::npos) << failed.message;
}

TEST_F(GoldenTest, TheUpdateModeWritesTheScrubbedTextAndPasses) {
    ASSERT_TRUE(caserun::platform::set_env(caserun::kUpdateGoldenVar, "1"));
    // Neither "new" nor "deeper" exists yet, so the update has to make both folders before it can
    // write.
    const std::filesystem::path path = dir_ / "new" / "deeper" / "out.txt";
    const auto scrub = [](std::string text) { return std::regex_replace(text, std::regex("[0-9]"), "N"); };
    EXPECT_EQ(failure_of([&] { CASERUN_CHECK_GOLDEN("pid 4711\n", path, scrub); }).message, "");
    // The file receives the scrubbed form, so a later comparison with the same scrubber matches
    // even when the number differs.
    EXPECT_EQ(test_files::slurp(path), "pid NNNN\n");
    write("old.txt", "old\n");
    EXPECT_EQ(failure_of([&] { CASERUN_CHECK_GOLDEN("new\n", dir_ / "old.txt"); }).message, "");
    EXPECT_EQ(test_files::slurp(dir_ / "old.txt"), "new\n");
    // Set but empty: the comparison again.
    ASSERT_TRUE(caserun::platform::set_env(caserun::kUpdateGoldenVar, ""));
    EXPECT_NE(failure_of([&] { CASERUN_CHECK_GOLDEN("newer\n", dir_ / "old.txt"); }).message, "");
    // The failed comparison must leave the file as it was; "newer" here would mean that the empty
    // value had counted as a request to update.
    EXPECT_EQ(test_files::slurp(dir_ / "old.txt"), "new\n");
}

TEST_F(GoldenTest, TheUpdateModeReportsWhatItCannotWrite) {
    ASSERT_TRUE(caserun::platform::set_env(caserun::kUpdateGoldenVar, "1"));
    // A plain file in the place of a folder makes creating the folder fail, so the error comes
    // before any attempt to write the golden file.
    write("plain", "a file");
    const auto failed = failure_of([&] { CASERUN_CHECK_GOLDEN("x", in_dir("plain/out.txt")); });
    EXPECT_TRUE(scrubbed(failed.message)
                    .starts_with("check `\"x\"` equals the golden file \"<dir>/plain/out.txt\" failed\nthe golden "
                                 "file's folder cannot be made: "))
        << failed.message;
}

}  // namespace
