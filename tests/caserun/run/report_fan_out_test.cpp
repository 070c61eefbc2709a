// The fan-out of report events: tallies, the log file of a run and of a listing, and write errors.
#include "caserun/run/report_fan_out.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "caserun/platform/files/files.hpp"
#include "caserun/run/report/report_factory.hpp"
#include "caserun/run/report/writers/log_file_report.hpp"
#include "tests/support/recording_writer.hpp"

namespace {

using namespace std::chrono_literals;
using caserun::CaseResult;
using testing_support::Recording;
using testing_support::RecordingWriter;
using Kind = CaseResult::Kind;

// Sends events through a fan-out to recording writers and real log files, then checks who heard
// what and what was counted. Each event goes to the file writers first and the console last, and
// the tally counts it after that. The fan-out owns its writers, but each shares its recording with
// the test, which can therefore read events and plant failures while the run goes on. A run goes
// through run_started, case_finished and finish, whose answer is the verdict or a write error; a
// listing goes through list_tests instead.
caserun::CompletedCase completed(std::string name, Kind kind, std::string captured = {}, std::string message = {}) {
    caserun::CompletedCase c;
    c.desc.name = std::move(name);
    c.result.kind = kind;
    c.result.message = std::move(message);
    c.captured_output = std::move(captured);
    return c;
}

// Keeps the order of the recordings, which is the order in which the fan-out is given the file
// writers.
std::vector<std::unique_ptr<caserun::ReportWriter>> writers_for(const std::vector<std::shared_ptr<Recording>>& recordings) {
    std::vector<std::unique_ptr<caserun::ReportWriter>> writers;
    for (const auto& rec : recordings) writers.push_back(std::make_unique<RecordingWriter>(rec));
    return writers;
}

std::unique_ptr<caserun::ReportWriter> console_for(const std::shared_ptr<Recording>& recording) {
    return std::make_unique<RecordingWriter>(recording);
}

// The name differs for each test that writes a log, so two of them running at once do not share a
// file.
std::string temp_log_path(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string("fan_out_test_") + name + ".log")).string();
}

// The reason of an ignored case comes from its descriptor, that of a failure from its result, and
// both stand before the case name. A time is printed only when the case carries one and the second
// argument says that times are measured.
TEST(ReportFanOut, LogLineByResult) {
    auto with_reason = completed("i", Kind::ignored);
    with_reason.desc.ignore_message = "later";
    auto timed = completed("t", Kind::ok);
    timed.run_time = 52ms;
    const std::pair<caserun::CompletedCase, std::string> rows[] = {
        {completed("a", Kind::ok), "ok a\n"},
        {completed("b", Kind::failed), "failed b\n"},
        {completed("c", Kind::failed_with_message, "", "why"), "failed: why c\n"},
        {completed("d", Kind::ignored), "ignored d\n"},
        {with_reason, "ignored: later i\n"},
        {completed("e", Kind::failed_time_limit), "failed (time limit exceeded) e\n"},
        {timed, "ok t <0.052s>\n"},
    };
    for (const auto& [c, line] : rows) EXPECT_EQ(caserun::log_line(c, true), line);
    // Times not measured: no time, whatever the case carries.
    EXPECT_EQ(caserun::log_line(timed, false), "ok t\n");
}

TEST(ReportFanOut, TallyFollowsResultsAndTheLogFileGetsOneLineEach) {
    const std::string path = temp_log_path("run");
    caserun::TestOptions options;
    options.logfile = path;
    options.show_output = true;
    auto rec = std::make_shared<Recording>();
    auto files = caserun::open_report_files(options, false);
    ASSERT_TRUE(files.ok());
    caserun::ReportFanOut g(console_for(rec), std::move(files).value(), options.show_output);
    // Told before the run starts; the 2 filtered-out cases are kept apart from the 6 that run.
    g.set_filtered_out(2);
    ASSERT_TRUE(g.run_started(6, std::nullopt).ok());
    // Elements of a braced list are const, so the loop takes a copy of each case, and that copy
    // can then be moved into the fan-out.
    for (auto c : {completed("a", Kind::ok, "out"), completed("b", Kind::failed, "report"),
                   completed("c", Kind::failed_with_message, "", "why"), completed("d", Kind::ignored),
                   completed("e", Kind::failed_time_limit, "slow"), completed("f", Kind::bench, "timed")}) {
        ASSERT_TRUE(g.case_finished(std::move(c)).ok());
    }
    const auto verdict = g.finish();
    ASSERT_TRUE(verdict.ok());
    EXPECT_FALSE(verdict.value());

    const caserun::RunTally& tally = *rec->final_tally;
    EXPECT_EQ(tally.total, 6u);
    EXPECT_EQ(tally.filtered_out, 2u);
    EXPECT_EQ(tally.passed, 1u);
    // b, c and e: a time limit failure counts as failed but is stored in time_failures, so
    // failures below holds only two cases.
    EXPECT_EQ(tally.failed, 3u);
    EXPECT_EQ(tally.ignored, 1u);
    EXPECT_EQ(tally.measured, 1u);
    EXPECT_GT(tally.elapsed.count(), 0);
    // Only a passed, and with show_output on it is kept together with what it printed.
    ASSERT_EQ(tally.passes.size(), 1u);
    EXPECT_EQ(tally.passes[0].captured_output, "out");
    ASSERT_EQ(tally.failures.size(), 2u);
    EXPECT_EQ(tally.failures[0].captured_output, "report");
    // A failure's message is its note, kept apart from what the case printed.
    EXPECT_EQ(tally.failures[1].captured_output, "");
    EXPECT_EQ(tally.failures[1].note(), "note: why");
    EXPECT_EQ(tally.failures[0].note(), "");
    ASSERT_EQ(tally.time_failures.size(), 1u);
    EXPECT_EQ(tally.time_failures[0].desc.name, "e");

    // Read while the fan-out still exists, so finish has to leave the log complete without waiting
    // for the writers to be destroyed.
    EXPECT_EQ(caserun::platform::read_file(path).value(),
              "ok a\nfailed b\nfailed: why c\nignored d\nfailed (time limit exceeded) e\nbench: 0 ns/iter f\n");
    std::filesystem::remove(path);
}

TEST(ReportFanOut, EveryWriterGetsEachEventFilesFirstAndAConsoleErrorEndsTheRun) {
    const auto file = std::make_shared<Recording>();
    const auto console = std::make_shared<Recording>();
    caserun::ReportFanOut g(console_for(console), writers_for({file}));
    ASSERT_TRUE(g.run_started(3, std::nullopt).ok());
    ASSERT_TRUE(g.case_finished(completed("a", Kind::ok)).ok());
    // Calls are numbered from 0, so the count so far is the number of the next call, and that one
    // will fail.
    console->fail_on_call = console->calls;
    EXPECT_FALSE(g.case_finished(completed("b", Kind::failed)).ok());
    EXPECT_EQ(console->events, (std::vector<std::string>{"begin 3 seed=-", "finish a ok"}));
    // The file has b although the console does not, because it was served before the console's
    // error came back.
    EXPECT_EQ(file->events, (std::vector<std::string>{"begin 3 seed=-", "finish a ok", "finish b failed"}));
    // An event that the console could not take is not counted, so b is missing from the tally.
    EXPECT_EQ(g.tally().failed, 0u);

    // The verdict is every writer's: a run with a failure ends on both and answers false.
    console->fail_on_call = -1;
    ASSERT_TRUE(g.case_finished(completed("c", Kind::failed)).ok());
    const auto verdict = g.finish();
    ASSERT_TRUE(verdict.ok());
    EXPECT_FALSE(verdict.value());
    EXPECT_EQ(file->events.back(), "end");
    EXPECT_EQ(console->events.back(), "end");
}

// A file that cannot be written hears nothing more; the others, the console report above all, go
// on to the end of the run, which then answers with the file's error.
TEST(ReportFanOut, AFileThatFailsSilencesNoOtherWriter) {
    const auto broken = std::make_shared<Recording>();
    const auto other = std::make_shared<Recording>();
    const auto console = std::make_shared<Recording>();
    // The broken file stands before the good one, so the good one would miss events if the loop
    // over the files stopped at an error.
    caserun::ReportFanOut g(console_for(console), writers_for({broken, other}));
    ASSERT_TRUE(g.run_started(2, std::nullopt).ok());
    broken->fail_on_call = broken->calls;
    // Still ok, although the broken file fails on this very event: a file's error is held back
    // until finish.
    ASSERT_TRUE(g.case_finished(completed("a", Kind::failed)).ok());
    ASSERT_TRUE(g.case_finished(completed("b", Kind::ok)).ok());
    const auto verdict = g.finish();
    ASSERT_FALSE(verdict.ok());
    EXPECT_EQ(verdict.error().kind, caserun::platform::ErrorKind::BrokenPipe);
    EXPECT_EQ(broken->events, std::vector<std::string>{"begin 2 seed=-"});
    const std::vector<std::string> whole{"begin 2 seed=-", "finish a failed", "finish b ok", "end"};
    EXPECT_EQ(other->events, whole);
    EXPECT_EQ(console->events, whole);
    // The failed write did not keep a out of the tally, unlike an error of the console.
    EXPECT_EQ(console->final_tally->failed, 1u);

    // So does one that fails only at the end (the JUnit file writes its document then).
    const auto late = std::make_shared<Recording>();
    const auto console2 = std::make_shared<Recording>();
    caserun::ReportFanOut h(console_for(console2), writers_for({late}));
    ASSERT_TRUE(h.run_started(0, std::nullopt).ok());
    // The next call is the one that finish makes, so the file fails only there, and the console
    // must still receive its "end".
    late->fail_on_call = late->calls;
    EXPECT_FALSE(h.finish().ok());
    EXPECT_EQ(console2->events, (std::vector<std::string>{"begin 0 seed=-", "end"}));
}

TEST(ReportFanOut, LogFileThatCannotBeCreatedFailsBeforeAnyWrite) {
    caserun::TestOptions options;
    // The directory does not exist and is not created on the way, so opening the log gives
    // NotFound, for a run and for a listing alike.
    options.logfile = (std::filesystem::temp_directory_path() / "fan_out_test_missing_dir" / "x.log").string();
    for (const bool listing : {false, true}) {
        auto files = caserun::open_report_files(options, listing);
        ASSERT_FALSE(files.ok());
        EXPECT_EQ(files.error().kind, caserun::platform::ErrorKind::NotFound);
    }
}

TEST(ReportFanOut, ListingCountsSelectedCasesByKindAndLogsThem) {
    const std::string path = temp_log_path("list");
    std::vector<caserun::CaseEntry> table(3);
    table[0].desc.name = "alpha";
    table[1].desc.name = "beta";
    table[1].desc.ignore = true;
    // Holding a BenchFunction is what makes the entry a benchmark. It is also marked ignored,
    // which does not keep it out of the listing.
    table[1].function = caserun::BenchFunction([](caserun::Bencher&) {});
    table[2].desc.name = "gamma";
    caserun::TestOptions options;
    options.logfile = path;
    // Skipped cases reach neither the console nor the log, so gamma appears in none of the
    // expected texts.
    options.skip = {"gamma"};
    auto rec = std::make_shared<Recording>();
    auto files = caserun::open_report_files(options, true);
    ASSERT_TRUE(files.ok());
    caserun::ReportFanOut reports(console_for(rec), std::move(files).value());
    ASSERT_TRUE(caserun::list_tests(options, table, reports).ok());
    EXPECT_EQ(rec->events, (std::vector<std::string>{"listing", "list alpha test", "list beta benchmark",
                                                     "end listing 1/1/1"}));
    // The log puts the kind before the name, the reverse of the console's listing lines.
    EXPECT_EQ(caserun::platform::read_file(path).value(), "test alpha\nbenchmark beta\n");
    std::filesystem::remove(path);
}

TEST(ReportFanOut, WriteErrorEndsTheListingAtOnce) {
    std::vector<caserun::CaseEntry> table(2);
    table[0].desc.name = "a";
    table[1].desc.name = "b";
    auto rec = std::make_shared<Recording>();
    // Call 0 opens the listing and call 1 is the first case. After that error neither b nor the
    // closing totals are sent.
    rec->fail_on_call = 1;
    caserun::ReportFanOut reports(console_for(rec), {});
    const auto listed = caserun::list_tests({}, table, reports);
    ASSERT_FALSE(listed.ok());
    EXPECT_EQ(rec->events, std::vector<std::string>{"listing"});
}

}  // namespace
