// The JUnit file's document: a run as CI tools read it, with each failure's message and text.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "caserun/completed_case.hpp"
#include "caserun/run/report/xml_text.hpp"

namespace caserun {

// The testsuite's own attributes: who ran the cases, where and when.
struct JunitSuiteInfo {
    std::string name;       // the program's file name without its extension
    std::string hostname;   // empty: left out
    std::string timestamp;  // when the run started, ISO 8601 in UTC
};

// The longest failure message the message attribute holds, in bytes; a longer one is cut at a
// character boundary and ends in "...". The element's text always holds it whole.
inline constexpr std::size_t kJunitMessageLimit = 1000;

// The message attribute's text: the message whole when it fits in kJunitMessageLimit bytes, else
// its longest prefix of whole UTF-8 characters that fits, followed by "...".
std::string junit_message(std::string_view message);

// `time` gives "2026-12-16T17:46:14Z" (whole seconds, UTC).
std::string iso8601_utc(std::chrono::system_clock::time_point time);

// The program name a suite is named after: the path's last component without its extension.
std::string program_name(std::string_view path);

// The document, one element per line: every result, in the order given, as a testcase element with
// its run time (run_time, 0 without one) and, for a case with tags, its group (junit_group); a failure as a failure element whose message attribute
// is its message (the message of its ending, the result's message, or "time limit exceeded";
// junit_message) and whose text is that message whole followed by the captured output (the
// captured output alone when its failure report there gives the message); an ignored case with a skipped element carrying its ignore
// message ("ignored" without one); a passing case's captured output as its system-out only with
// show_output. With reruns, a flaky case has one flakyFailure element per failed try, and a case
// that failed every try has its first try's failure element and one rerunFailure element per
// later try (each with its message, type, the message as stackTrace, and its output as
// system-out). The counts come from `results`, so that they always agree with the testcases.
std::string junit_file_document(const JunitSuiteInfo& suite, const std::vector<CompletedCase>& results,
                                std::chrono::nanoseconds elapsed, bool show_output);

// The document in its three parts, for a writer that puts it together piece by piece: the head
// with the counts, one testcase element per result, the tail.
struct JunitCounts {
    std::size_t tests = 0;
    std::size_t failures = 0;
    std::size_t skipped = 0;

    void count(const CompletedCase& completed);
};
// The declaration and the start tags of testsuites and testsuite, each on its line.
std::string junit_file_head(const JunitSuiteInfo& suite, const JunitCounts& counts, std::chrono::nanoseconds elapsed);
// The testcase element of one result, its line ending included, handed to `out` in pieces: the
// captured output and the message are never copied whole.
void write_junit_testcase(const CompletedCase& completed, bool show_output, const TextOut& out);
inline constexpr std::string_view kJunitFileTail = "  </testsuite>\n</testsuites>\n";

}  // namespace caserun
