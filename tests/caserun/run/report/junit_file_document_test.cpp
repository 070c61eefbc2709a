// The JUnit file's document: what CI tools read of each case, against golden files and the schema
// (by xmllint, when it is installed); the message attribute's cut; the suite's name and timestamp.
#include "caserun/run/report/junit_file_document.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "caserun/failure_report.hpp"
#include "tests/support/report_test_output.hpp"

namespace {

using namespace std::chrono_literals;
using report_test::completed;
using report_test::integration_case;
using Kind = caserun::CaseResult::Kind;

// Builds finished cases by hand, renders them with junit_file_document and compares the XML with
// golden files, with fragments of text and with the schema. The ran helper adds a run time and an
// ending to a case that completed() made, and every_outcome collects a set of such cases that two
// tests share. The host and timestamp here are fixed, so the golden texts do not depend on the
// machine or the clock. Message cutting, program names and timestamps are also tested directly,
// without a document.
const caserun::JunitSuiteInfo kSuite{"sample_cases", "build-host", "2026-12-16T17:46:14Z"};

// A case that ran: its run time and, when it ended abnormally, the message of its ending and
// whether the failure report that gives it is in the captured output.
caserun::CompletedCase ran(caserun::CompletedCase c, std::chrono::nanoseconds run_time, std::string ending = {},
                           bool reported_in_output = false) {
    c.run_time = run_time;
    // Without a message the ending stays as completed() gave it, and reported_in_output is not
    // passed on.
    if (!ending.empty()) {
        // The location is the same for each case and matches the one written in kReport.
        c.ending = caserun::failure_of(caserun::SharedText(std::move(ending)), "tests/sample_cases.cpp:12:5");
        c.reported_in_output = reported_in_output;
    }
    return c;
}

// Holds the same message and location that every_outcome gives as the ending of
// compares_greetings, so that failure is present twice: once in the captured output and once as
// the ending.
const std::string kReport =
    "\nthread 'compares_greetings' (4242) panicked at tests/sample_cases.cpp:12:5:\n"
    "greetings differ: \"hello\" != \"hullo\"\n"
    "note: run with `CASERUN_BACKTRACE=1` environment variable to display a backtrace\n";

// The ignored cases skip ran and so get no run time here. compares_greetings has its ending in the
// output as well, while returns_a_status has an ending that its empty output lacks. The output of
// takes_too_long carries markup characters and "]]>", which may not stand unescaped in XML text.
std::vector<caserun::CompletedCase> every_outcome() {
    auto ignored = integration_case("ignored_with_reason");
    ignored.ignore = true;
    ignored.ignore_message = "needs a \"live\" network";
    auto bare = integration_case("ignored_without_reason");
    bare.ignore = true;
    auto unit = integration_case("numbers::parses_a_number");
    unit.kind = caserun::CaseKind::unit;
    return {
        ran(completed(integration_case("adds_two_numbers"), Kind::ok, "quiet\n"), 52ms),
        ran(completed(integration_case("compares_greetings"), Kind::failed, "printed first\n" + kReport), 1250ms,
            "greetings differ: \"hello\" != \"hullo\"", true),
        ran(completed(integration_case("expects_a_failure"), Kind::failed_with_message, "", std::nullopt,
                      "test did not panic as expected at tests\\sample_cases.cpp:20:4"),
            1ms),
        completed(ignored, Kind::ignored),
        completed(bare, Kind::ignored),
        ran(completed(unit, Kind::ok), 1500us),
        ran(completed(integration_case("returns_a_status"), Kind::failed), 2ms,
            "the test returned a termination value with a non-zero status code (3) which indicates a failure"),
        ran(completed(integration_case("takes_too_long"), Kind::failed_time_limit, "slow <&> ]]>\r\n"), 2s),
    };
}

void expect_valid(const std::string& document, const std::string& label) {
    // GTEST_SKIP returns from this helper only: the calling test runs on and its later checks
    // still count, although it is reported as skipped.
    if (std::system("xmllint --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";
    const auto path = std::filesystem::temp_directory_path() /
                      ("junit_file_document_test_" + label + "_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".xml");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // xmllint opens the file. Binary mode keeps line endings as the document has them.
    std::ofstream(path, std::ios::binary) << document;
    const std::string command =
        "xmllint --noout --schema \"" GOLDEN_DIR "/reports/junit-10.xsd\" \"" + path.string() + "\" 2>&1";
    // xmllint exits with a nonzero status when the document is malformed or breaks the schema; the
    // document is then printed with the failure.
    EXPECT_EQ(std::system(command.c_str()), 0) << document;
    std::filesystem::remove(path);
}

TEST(JunitFileDocument, EveryOutcomeAsCiToolsReadIt) {
    // The run's time is handed over separately: 3456ms is not the sum of the cases' times, which
    // is 3306.5ms.
    const std::string document = caserun::junit_file_document(kSuite, every_outcome(), 3'456ms, false);
    report_test::expect_golden("file_every_outcome.xml", document);
    expect_valid(document, "every_outcome");
}

TEST(JunitFileDocument, ShowOutputAndAnEmptyRun) {
    const std::string shown = caserun::junit_file_document(kSuite, every_outcome(), 3'456ms, true);
    // "quiet" is the output of a passing case, which is what the last argument, true here, brings
    // into the document.
    EXPECT_NE(shown.find("<system-out>quiet\n</system-out>"), std::string::npos) << shown;
    // No cases, no host name and no elapsed time: the result must still satisfy the schema.
    const std::string empty = caserun::junit_file_document({"empty", "", "2026-01-02T03:04:05Z"}, {}, 0ns, false);
    report_test::expect_golden("file_empty.xml", empty);
    expect_valid(shown, "shown");
    expect_valid(empty, "empty");
}

// A case declared with tags carries them as its testcase's group; one without tags has none.
TEST(JunitFileDocument, TaggedCasesCarryTheirTagsAsTheirGroup) {
    auto tagged = integration_case("loads_the_database");
    tagged.tags = {"slow", "db"};
    auto one_tag = integration_case("parses_a_number");
    one_tag.tags = {"unit"};
    const std::string document = caserun::junit_file_document(
        kSuite,
        {ran(completed(tagged, Kind::ok), 52ms), ran(completed(integration_case("adds_two_numbers"), Kind::ok), 1ms),
         ran(completed(one_tag, Kind::failed, "printed first\n"), 2ms, "no number")},
        60ms, false);
    report_test::expect_golden("file_tagged.xml", document);
    expect_valid(document, "tagged");
}

TEST(JunitFileDocument, HostileTextsValidate) {
    auto odd = integration_case("odd <name> & \"quotes\"");
    // Mixes control bytes, bytes that are not UTF-8, the CDATA end mark, a processing instruction,
    // and U+FFFE and U+FFFF, which are valid UTF-8 but not allowed as XML characters.
    const std::string hostile =
        report_test::bytes("nul\0 bell\x07 esc\x1b[31m red\x7f bad\xff\xfe ]]> <?pi?>\r\n\xEF\xBF\xBE\xEF\xBF\xBF end\n");
    // The same text serves as output and as message, in a failing and a passing case, so it
    // reaches attributes as well as element bodies. Only validity is checked, not how the text is
    // rendered.
    const std::string document = caserun::junit_file_document(
        {"odd & <suite>", "h\"ost", "t"},
        {ran(completed(odd, Kind::failed, hostile), 1ms, hostile, true), ran(completed(odd, Kind::ok, hostile), 1ms)}, 1ms,
        true);
    expect_valid(document, "hostile");
}

TEST(JunitFileDocument, LongMessageIsCutAtACharacterBoundaryInTheAttributeOnly) {
    const std::string e_acute = "\xC3\xA9";
    // The limit is 1000 bytes, dots included: 1000 bytes stay whole, while 1001 become 997 and
    // "...". With 996 x's the two-byte character would end at byte 998, so it is dropped and the
    // result has 999 bytes; with 995 it ends at 997 and stays.
    const struct {
        std::string message;
        std::string attribute;
    } rows[] = {
        {"short", "short"},
        {std::string(1000, 'x'), std::string(1000, 'x')},
        {std::string(1001, 'x'), std::string(997, 'x') + "..."},
        // The limit falls inside the two bytes of a character: the whole character goes.
        {std::string(996, 'x') + e_acute + "tail", std::string(996, 'x') + "..."},
        {std::string(995, 'x') + e_acute + "tail", std::string(995, 'x') + e_acute + "..."},
    };
    for (const auto& row : rows) EXPECT_EQ(caserun::junit_message(row.message), row.attribute) << row.message.size();

    const std::string message = std::string(5000, 'y') + " the end";
    const std::string document = caserun::junit_file_document(
        kSuite, {ran(completed(integration_case("fails_long"), Kind::failed), 1ms, message)}, 1ms, false);
    EXPECT_NE(document.find("message=\"" + std::string(997, 'y') + "...\""), std::string::npos);
    // The element's body still ends with the full message, more than 5000 bytes long, right before
    // the closing tag.
    EXPECT_NE(document.find(message + "</failure>"), std::string::npos);
}

TEST(JunitFileDocument, ProgramNameAndTimestamp) {
    // Both kinds of slash end a folder name, whatever the platform. Only the ".exe" ending is
    // dropped: "runner.v2.exe" keeps ".v2", and a leading dot does not make ".hidden" an
    // extension.
    const std::pair<std::string, std::string> names[] = {
        {"/usr/bin/auto_pick_integration", "auto_pick_integration"},
        {"C:\\ci\\bin\\auto_pick_integration.exe", "auto_pick_integration"},
        {"runner.v2.exe", "runner.v2"},
        {"/opt/.hidden", ".hidden"},
        {"plain", "plain"},
    };
    for (const auto& [path, name] : names) EXPECT_EQ(caserun::program_name(path), name) << path;

    using namespace std::chrono;
    EXPECT_EQ(caserun::iso8601_utc(system_clock::time_point{}), "1970-01-01T00:00:00Z");
    // The fraction is cut, not rounded: 9.999 seconds give 09. Single digits are padded to two.
    EXPECT_EQ(caserun::iso8601_utc(sys_days{2026y / December / 6} + 7h + 5min + 9s + 999ms), "2026-12-06T07:05:09Z");
}

}  // namespace
