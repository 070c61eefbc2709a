// The worker count: --test-threads, then CASERUN_TEST_THREADS, then the processor count.
#include <gtest/gtest.h>

#include "caserun/failure.hpp"
#include "caserun/run/worker_count.hpp"

namespace {

caserun::SettingReader threads_setting(std::optional<std::string> value, bool* read = nullptr) {
    return [value, read](std::string_view name) -> std::optional<std::string> {
        if (name != "CASERUN_TEST_THREADS") return std::nullopt;
        if (read) *read = true;
        return value;
    };
}

TEST(WorkerCount, CommandLineWinsWithoutReadingTheSetting) {
    caserun::TestOptions options;
    options.test_threads = 3;
    bool read = false;
    EXPECT_EQ(caserun::worker_count(options, threads_setting("abc", &read)), 3u);
    EXPECT_FALSE(read);
}

TEST(WorkerCount, SettingIsAPositiveDecimal) {
    EXPECT_EQ(caserun::worker_count({}, threads_setting("2")), 2u);
    EXPECT_EQ(caserun::worker_count({}, threads_setting("+16")), 16u);
}

TEST(WorkerCount, MalformedSettingEndsTheRun) {
    for (const std::string value : {"0", "abc", "-1", "", "+", "18446744073709551616"}) {
        try {
            caserun::worker_count({}, threads_setting(value));
            ADD_FAILURE() << "accepted " << value;
        } catch (const caserun::CaseFailure& failure) {
            EXPECT_EQ(failure.message, "CASERUN_TEST_THREADS is `" + value + "`, should be a positive integer.");
        }
    }
}

TEST(WorkerCount, FallsBackToTheProcessorCountButNeverNone) {
    const std::pair<std::size_t, std::size_t> rows[] = {{6, 6}, {1, 1}, {0, 1}};  // processors, workers
    for (const auto& [processors, workers] : rows)
        EXPECT_EQ(caserun::worker_count({}, threads_setting(std::nullopt), processors), workers) << processors;
    EXPECT_EQ(caserun::worker_count({}, threads_setting("2"), 6), 2u);
}

}  // namespace
