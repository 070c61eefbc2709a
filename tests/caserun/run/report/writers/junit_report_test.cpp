// The JUnit document: one line, and validity against the JUnit schema (by xmllint,
// when it is installed), also with control characters and invalid UTF-8 in captured output.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/support/report_test_output.hpp"
#include "caserun/run/report/writers/junit_report.hpp"

namespace {

using namespace std::chrono_literals;
using report_test::completed;
using report_test::integration_case;
using report_test::StringOutput;
using Kind = caserun::CaseResult::Kind;

// Checks the JUnit writer by feeding it events or a whole scripted run and reading the text it
// leaves in an in-memory output. The writer takes ownership of that output, so a reference is
// taken before the move and stays valid while the writer lives. Documents built here, together
// with golden ones read from disk, pass the one-line check first and then go one by one through
// xmllint with the schema.
std::string junit_document(const std::vector<caserun::CompletedCase>& results, bool show_output) {
    auto owned = std::make_unique<StringOutput>(false);
    const StringOutput& out = *owned;
    const auto writer = caserun::make_junit_report(std::move(owned), show_output, true);
    report_test::RunScript run;
    run.results = results;
    report_test::play(*writer, run);
    return out.text();
}

// A finished failure with output adds nothing after the declaration, so the writer has to hold
// cases back until the run ends.
TEST(JunitReport, NothingButTheDeclarationBeforeTheRunEnds) {
    auto owned = std::make_unique<StringOutput>(false);
    const StringOutput& out = *owned;
    const auto writer = caserun::make_junit_report(std::move(owned), true, true);
    ASSERT_TRUE(writer->begin_run(1, 5).ok());
    ASSERT_TRUE(writer->case_started(integration_case("x")).ok());
    ASSERT_TRUE(writer->case_slow(integration_case("x"), std::chrono::seconds(60)).ok());
    ASSERT_TRUE(writer->case_finished(completed(integration_case("x"), Kind::failed, "out")).ok());
    EXPECT_EQ(out.text(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
}

TEST(JunitReport, AwkwardTextsStayOnOneLineAndValidate) {
    auto odd = integration_case("odd <name> & \"quotes\"");
    odd.kind = caserun::CaseKind::unit;
    // U+FFFE and U+FFFF at the end are well-formed UTF-8, yet XML 1.0 forbids them, so a check of
    // the encoding alone would let them through.
    const std::string hostile =
        report_test::bytes("nul\0 bell\x07 esc\x1b[31m red\x7f bad\xff\xfe ]]> <?pi?>\r\n\xEF\xBF\xBE\xEF\xBF\xBF end\n");
    std::vector<std::string> documents = {
        junit_document({completed(integration_case("a"), Kind::ok),
                        completed(odd, Kind::failed_with_message, hostile, 1500us, "msg <&>\n\"x\"\x01\xff"),
                        completed(integration_case("c"), Kind::failed, hostile),
                        completed(integration_case("d"), Kind::failed_time_limit, hostile, 2s),
                        completed(integration_case("e"), Kind::ignored),
                        completed(integration_case("f"), Kind::ok, hostile)},
                       true),
        junit_document({}, false),
    };
    for (const char* golden : {"all_pass", "one_fails", "ignored", "show_output", "time_limit"}) {
        std::ifstream file(std::string(GOLDEN_DIR) + "/reports/" + golden + ".junit", std::ios::binary);
        documents.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    for (const auto& document : documents) {
        // A golden file that cannot be opened reads as an empty string. For that, size() - 1 wraps
        // round to npos, which is also what find returns, so the next check would pass without
        // this one.
        ASSERT_FALSE(document.empty());
        EXPECT_EQ(document.find('\n'), document.size() - 1) << document;
    }

    // The skip comes after the one-line checks, so those still count where xmllint is missing.
    if (std::system("xmllint --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";
    const auto dir = std::filesystem::temp_directory_path();
    for (std::size_t i = 0; i < documents.size(); ++i) {
        const auto path = dir / ("junit_report_test_" + std::to_string(i) + ".xml");
        // The temporary stream closes at the end of this statement, so the whole document is on
        // disk before xmllint opens it.
        std::ofstream(path, std::ios::binary) << documents[i];
        const std::string command = "xmllint --noout --schema \"" GOLDEN_DIR "/reports/junit-10.xsd\" \"" +
                                    path.string() + "\" 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << documents[i];
        std::filesystem::remove(path);
    }
}

}  // namespace
