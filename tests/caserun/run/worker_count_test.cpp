// The worker count: --test-threads, then CASERUN_TEST_THREADS (read when a run starts), then the
// processor count; and the other settings read when a run starts.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "caserun/run/options.hpp"
#include "caserun/run/worker_count.hpp"

namespace {

using caserun::RunnerError;
using caserun::TestOptions;

// Feeds run settings from a map instead of the real environment into apply_run_settings, then
// checks the options and the worker count drawn from them. The start helper returns the error, the
// changed options and the names that were asked for, so a test can also show that a setting was
// left unread. Settings must be applied first, because worker_count sees just the finished options
// and, in some tests, a given processor count.
struct Started {
    std::optional<RunnerError> error;
    TestOptions options;
    std::set<std::string> read;  // the settings asked for
};

// The options are a copy, so the caller's stay as they were. The map's transparent comparison lets
// find take the string_view without building a string.
Started start(TestOptions options, const std::map<std::string, std::string, std::less<>>& settings) {
    Started started;
    const caserun::SettingReader reader = [&](std::string_view name) -> std::optional<std::string> {
        // The name is noted before the lookup, so a setting that was asked for but is not in the
        // map counts as read too.
        started.read.emplace(name);
        const auto it = settings.find(name);
        if (it == settings.end()) return std::nullopt;
        return it->second;
    };
    started.error = caserun::apply_run_settings(reader, options);
    // The options are handed back even after an error, so a test has to look at the error before
    // it relies on them.
    started.options = std::move(options);
    return started;
}

TEST(WorkerCount, CommandLineWinsWithoutReadingTheSetting) {
    TestOptions options;
    options.test_threads = 3;
    // "abc" would end the run if it were read, so the missing error and the missing name both show
    // that the option comes first.
    const Started started = start(options, {{"CASERUN_TEST_THREADS", "abc"}});
    EXPECT_FALSE(started.error);
    EXPECT_EQ(caserun::worker_count(started.options), 3u);
    EXPECT_FALSE(started.read.contains("CASERUN_TEST_THREADS"));
}

TEST(WorkerCount, SettingIsAPositiveDecimal) {
    EXPECT_EQ(caserun::worker_count(start({}, {{"CASERUN_TEST_THREADS", "2"}}).options), 2u);
    // A leading plus sign is accepted: "+16" is 16.
    EXPECT_EQ(caserun::worker_count(start({}, {{"CASERUN_TEST_THREADS", "+16"}}).options), 16u);
}

TEST(WorkerCount, MalformedSettingEndsTheRun) {
    // An empty value is an error and not the same as an unset one. The last value is 2 to the
    // power of 64, one more than 64 bits can hold.
    for (const std::string value : {"0", "abc", "-1", "", "+", "18446744073709551616"}) {
        const Started started = start({}, {{"CASERUN_TEST_THREADS", value}, {"CASERUN_RETRIES", "x"}});
        ASSERT_TRUE(started.error) << value;
        EXPECT_EQ(started.error->message, "CASERUN_TEST_THREADS is `" + value + "`, should be a positive integer.");
        EXPECT_EQ(started.error->shown, RunnerError::Shown::as_failure_report);
        // The first setting that cannot be used is the error; the later ones are not read.
        EXPECT_FALSE(started.read.contains("CASERUN_RETRIES")) << value;
    }
}

TEST(WorkerCount, FallsBackToTheProcessorCountButNeverNone) {
    // A processor count of 0 must still give one worker, or no case would ever run.
    const std::pair<std::size_t, std::size_t> rows[] = {{6, 6}, {1, 1}, {0, 1}};  // processors, workers
    for (const auto& [processors, workers] : rows)
        EXPECT_EQ(caserun::worker_count(start({}, {}).options, processors), workers) << processors;
    // A setting beats the processor count: 2 workers although there are 6 processors.
    EXPECT_EQ(caserun::worker_count(start({}, {{"CASERUN_TEST_THREADS", "2"}}).options, 6), 2u);
}

TEST(RunSettings, CaseSettingsAreReadIntoTheOptions) {
    const Started started =
        start({}, {{"CASERUN_RETRIES", "99999999"}, {"CASERUN_CASE_TIMEOUT", "5"}, {"CASERUN_ISOLATION", "process"}});
    ASSERT_FALSE(started.error);
    // Retries are capped at 1048576, so the 99999999 asked for is lowered without an error.
    EXPECT_EQ(started.options.retries, std::size_t{1} << 20);
    EXPECT_EQ(started.options.case_timeout, std::chrono::seconds(5));
    EXPECT_TRUE(started.options.isolation);

    // An empty isolation setting leaves isolation off. The retries and the timeout are not set at
    // all here and keep their defaults: none.
    const Started plain = start({}, {{"CASERUN_ISOLATION", ""}});
    ASSERT_FALSE(plain.error);
    EXPECT_EQ(plain.options.retries, 0u);
    EXPECT_FALSE(plain.options.case_timeout);
    EXPECT_FALSE(plain.options.isolation);
}

}  // namespace
