// The JUnit file beside the console report: the same document as the junit format, put in place
// only when the run ends.
#include "runner/report/junit_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files/files.hpp"
#include "runner/report/json_report.hpp"
#include "runner/report/junit_report.hpp"
#include "tests/support/report_test_output.hpp"

namespace {

namespace fs = std::filesystem;
using Kind = runner::CaseResult::Kind;
using report_test::completed;
using report_test::integration_case;
using report_test::StringOutput;

// Each test gets an empty folder of its own, so entries() shows exactly what the writer under test
// left there, a stray temporary file included.
class JunitFile : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps suites running side by side apart, and the counter does the same
        // for tests within one process.
        static int count = 0;
        dir_ = fs::temp_directory_path() /
               ("junit-file-" + std::to_string(platform::process_id()) + "-" + std::to_string(++count));
        fs::create_directories(dir_);
        path_ = (dir_ / "report.xml").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Directory order is unspecified, so compare the result only with lists of at most one name,
    // or sort it first.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path dir_;
    std::string path_;
};

std::unique_ptr<runner::ReportWriter> json_console() {
    return std::make_unique<runner::JsonReport>(std::make_unique<StringOutput>(false), false);
}

// One pass and one failure, so play() returns false for this run. The passing case carries output
// too.
report_test::RunScript a_failing_run() {
    report_test::RunScript run;
    run.results = {completed(integration_case("passes"), Kind::ok, "quiet"),
                   completed(integration_case("fails"), Kind::failed, "\nthread 'fails' panicked\n")};
    return run;
}

TEST_F(JunitFile, HoldsTheJunitReportWhileTheConsoleGetsItsOwnFormat) {
    auto console_owned = std::make_unique<StringOutput>(false);
    // Taken before the pointer is moved away. The writer then owns the output, so this reference
    // is good only while `both` lives.
    const StringOutput& console = *console_owned;
    auto both =
        runner::with_junit_file(std::make_unique<runner::JsonReport>(std::move(console_owned), false), path_, false);
    ASSERT_TRUE(both.ok()) << platform::debug_string(both.error());
    EXPECT_FALSE(report_test::play(*both.value(), a_failing_run()));

    // The expected texts come from playing the same script to each plain writer, so this test
    // needs no golden file and follows any change of format.
    auto json_owned = std::make_unique<StringOutput>(false);
    const StringOutput& json_text = *json_owned;
    runner::JsonReport json_writer(std::move(json_owned), false);
    report_test::play(json_writer, a_failing_run());
    auto junit_owned = std::make_unique<StringOutput>(false);
    const StringOutput& junit_text = *junit_owned;
    runner::JunitReport junit_writer(std::move(junit_owned), false);
    report_test::play(junit_writer, a_failing_run());

    EXPECT_EQ(console.text(), json_text.text());
    EXPECT_EQ(platform::read_file(path_).value(), junit_text.text());
    // A single entry shows that the temporary file was renamed or removed by the end of the run.
    EXPECT_EQ(entries(), std::vector<std::string>{"report.xml"});
}

TEST_F(JunitFile, PathIsUntouchedUntilTheRunEnds) {
    // The old text acts as a marker: as long as it can be read back, nothing has replaced or
    // truncated the path.
    ASSERT_TRUE(platform::write_file(path_, "an earlier document").ok());
    auto both = runner::with_junit_file(json_console(), path_, false);
    ASSERT_TRUE(both.ok());
    runner::ReportWriter& writer = *both.value();
    ASSERT_TRUE(writer.begin_run(1, std::nullopt).ok());
    ASSERT_TRUE(writer.case_finished(completed(integration_case("passes"), Kind::ok)).ok());
    EXPECT_EQ(platform::read_file(path_).value(), "an earlier document");
    runner::RunTally tally;
    tally.passed = 1;
    ASSERT_TRUE(writer.end_run(tally).ok());
    EXPECT_NE(platform::read_file(path_).value().find("<testcase classname=\"integration\" name=\"passes\""),
              std::string::npos);
    EXPECT_EQ(entries(), std::vector<std::string>{"report.xml"});
}

TEST_F(JunitFile, RunThatNeverEndsLeavesNothingBehind) {
    {
        // The inner scope destroys the writer without end_run, so the clean-up checked after it
        // has to come from destruction alone.
        auto both = runner::with_junit_file(json_console(), path_, false);
        ASSERT_TRUE(both.ok());
        ASSERT_TRUE(both.value()->begin_run(1, std::nullopt).ok());
        EXPECT_EQ(entries().size(), 1u);  // the temporary file
    }
    EXPECT_TRUE(entries().empty());
}

TEST_F(JunitFile, ConsoleThatFailsAtTheEndLosesNoDocument) {
    auto console_owned = std::make_unique<StringOutput>(false);
    StringOutput& console = *console_owned;
    auto both =
        runner::with_junit_file(std::make_unique<runner::JsonReport>(std::move(console_owned), false), path_, false);
    ASSERT_TRUE(both.ok());
    ASSERT_TRUE(both.value()->begin_run(0, std::nullopt).ok());
    // Set after begin_run, which has to succeed first, so that the console fails only at the end
    // of the run.
    console.fail_from = 0;
    EXPECT_FALSE(both.value()->end_run({}).ok());
    // The document must be put in place even though end_run returns the console's error; stopping
    // at that error would lose the report.
    EXPECT_EQ(platform::read_file(path_).value().rfind("<?xml", 0), 0u);
}

TEST_F(JunitFile, FolderThatCannotBeWrittenIsAnErrorNamingThePath) {
    // The folder "missing" is never created, so the error must come from with_junit_file itself,
    // before a run begins.
    const std::string path = (dir_ / "missing" / "report.xml").string();
    auto both = runner::with_junit_file(json_console(), path, false);
    ASSERT_FALSE(both.ok());
    EXPECT_EQ(both.error().kind, platform::ErrorKind::NotFound);
    // Only the start of the message is fixed; what follows the path and colon may vary.
    EXPECT_EQ(both.error().message.rfind("cannot write the JUnit file " + path + ": ", 0), 0u)
        << both.error().message;
    EXPECT_TRUE(entries().empty());
}

}  // namespace
