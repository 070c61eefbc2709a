// TestOptions: the runner's settings as the command line and the environment give them.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "caserun/case.hpp"
#include "caserun/settings.hpp"
#include "caserun/run/shard.hpp"

namespace caserun {

enum class RunIgnored { no, yes, only };
enum class ColorChoice { auto_, always, never };
enum class ReportFormat { pretty, terse, json, junit };

struct TimeThresholds {
    std::chrono::milliseconds warn;
    std::chrono::milliseconds critical;
};

struct TimeOptions {
    bool error_on_excess = false;
    TimeThresholds unit{std::chrono::milliseconds(50), std::chrono::milliseconds(100)};
    TimeThresholds integration{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
    TimeThresholds doc_example{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};

    // The thresholds for a kind; unknown always gets warn 60 s, critical 120 s.
    TimeThresholds thresholds_for(CaseKind kind) const;
};

struct TestOptions {
    bool list = false;
    std::vector<std::string> filters;
    bool exact = false;
    std::vector<std::string> skip;
    RunIgnored run_ignored = RunIgnored::no;
    bool exclude_should_panic = false;
    bool run_tests = true;
    bool run_benchmarks = false;
    bool force_run_in_process = false;
    std::optional<std::string> logfile;
    bool nocapture = false;
    // --test-threads, else CASERUN_TEST_THREADS (read when a run starts: apply_run_settings).
    std::optional<std::size_t> test_threads;
    ColorChoice color = ColorChoice::auto_;
    // NO_COLOR is set and not empty (read only when color is auto): auto then gives no color.
    bool no_color = false;
    ReportFormat format = ReportFormat::pretty;
    bool show_output = false;
    std::optional<TimeOptions> time_options;
    bool shuffle = false;
    std::optional<std::uint64_t> shuffle_seed;
    bool fail_fast = false;
    // The test-environment protocol: the shard to run, and the file that says this executable
    // shards (created before any case runs).
    std::optional<Shard> shard;
    std::optional<std::string> shard_status_file;
    // Where a run also writes its JUnit document: CASERUN_JUNIT_FILE, else XML_OUTPUT_FILE; and
    // the name of the setting that gave it.
    std::optional<std::string> junit_file;
    std::string_view junit_file_setting;
    // CASERUN_FAIL_ON_EMPTY: a run whose selection holds no case fails instead of passing.
    bool fail_on_empty = false;
    // CASERUN_RETRIES: how many more times a failing case is run.
    std::size_t retries = 0;
    // CASERUN_ISOLATION=process: every case runs in a process of its own.
    bool isolation = false;
    // CASERUN_CASE_TIMEOUT: how long a case may run before it fails.
    std::optional<std::chrono::seconds> case_timeout;
    // CASERUN_LIST_TAGS (read for a listing only): the json listing gives each case's tags.
    bool list_tags = false;
};

}  // namespace caserun
