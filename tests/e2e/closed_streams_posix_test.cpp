// The runner started with a standard stream closed: nothing it opens takes the stream's number.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "caserun/platform/files/files.hpp"
#include "caserun/platform/text/text.hpp"
#include "tests/support/command_output.hpp"

namespace {

namespace fs = std::filesystem;

struct ClosedRun {
    std::uint32_t code = 0;
    std::string out;
    std::string err;
    std::string log;
};

// Runs one case of the synthetic table, with capture off, through a shell that closes
// `redirection` first ("1>&-", ...), with or without a log file.
ClosedRun run_closed(const std::string& redirection, const std::string& name, bool with_log) {
    const fs::path log = fs::temp_directory_path() / ("closed-streams-" + std::to_string(caserun::platform::process_id()) + ".log");
    caserun::platform::Command command;
    command.program = "/bin/sh";
    std::string script = "exec \"$0\" --no-capture --exact " + name;
    if (with_log) script += " --logfile '" + log.string() + "'";
    command.args = {"-c", script + " " + redirection, std::string(TEST_PROGRAM_DIR) + "/synthetic_cases"};
    auto output = platform_test::run_to_end(command);
    EXPECT_TRUE(output.ok());
    ClosedRun run;
    if (output.ok()) {
        run.code = output.value().status.signal ? 1000 : output.value().status.code;
        run.out = caserun::platform::to_text_lossy(output.value().stdout_bytes);
        run.err = caserun::platform::to_text_lossy(output.value().stderr_bytes);
    }
    std::ifstream in(log, std::ios::binary);
    run.log = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    fs::remove(log);
    return run;
}

const std::string kClosedError =
    "error: io error when listing tests: Os { code: 9, kind: Uncategorized, message: \"Bad file descriptor\" }\n";

TEST(ClosedStreams, ClosedStandardOutputIsAnIoErrorWithOrWithoutALogFile) {
    for (const bool with_log : {false, true}) {
        const ClosedRun run = run_closed("1>&-", "unit::adds", with_log);
        EXPECT_EQ(run.code, 101u) << with_log;
        EXPECT_EQ(run.err, kClosedError) << with_log;
        EXPECT_EQ(run.log, "") << with_log;
    }
}

// The log file holds its own lines only, whichever stream is closed; the case "prints" writes to
// both standard streams.
TEST(ClosedStreams, TheLogFileNeverStandsInForAClosedStream) {
    for (const char* redirection : {"0<&-", "2>&-"}) {
        const ClosedRun run = run_closed(redirection, "prints", true);
        EXPECT_EQ(run.code, 0u) << redirection;
        EXPECT_EQ(run.log, "ok prints\n") << redirection;
        EXPECT_TRUE(run.out.starts_with("warning: `--logfile` is deprecated\nrunning 1 test\n")) << run.out;
    }
}

}  // namespace
