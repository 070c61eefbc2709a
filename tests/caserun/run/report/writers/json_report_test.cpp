// The JSON event stream: every line parses, keys come in each event's order, members appear by
// the presence rules.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/report_test_output.hpp"
#include "caserun/platform/text/text.hpp"
#include "caserun/run/report/json_text.hpp"
#include "caserun/run/report/writers/json_report.hpp"

namespace {

using namespace std::chrono_literals;
using report_test::completed;
using report_test::integration_case;
using report_test::StringOutput;
using Kind = caserun::CaseResult::Kind;
using Json = nlohmann::ordered_json;

// Drives the JSON writer and checks its event lines, as exact text where spacing and escapes
// matter and as parsed objects where members and their order do. Stream owns the writer and keeps
// a plain pointer to the output the writer took over, so a test can make calls and then read the
// result through lines(). Json is the ordered variant of the nlohmann type, because the default
// one sorts its keys and would hide the order they were written in.
struct Stream {
    explicit Stream(bool show_output = false, bool list_tags = false) {
        auto owned = std::make_unique<StringOutput>(false);
        out = owned.get();
        writer = caserun::make_json_report(std::move(owned), show_output, true, list_tags);
    }
    // Every line written so far, parsed; fails the test when one does not parse.
    std::vector<Json> lines() const {
        std::vector<Json> parsed;
        std::istringstream text(out->text());
        // Splitting at newlines is enough, since a newline inside a JSON string has to be escaped.
        // A bad line makes parse throw, which ends the test.
        for (std::string line; std::getline(text, line);) parsed.push_back(Json::parse(line));
        return parsed;
    }
    // Not owned: the writer holds this object, so the pointer is good only as long as writer is.
    StringOutput* out;
    std::unique_ptr<caserun::ReportWriter> writer;
};

// Gives the keys in the order they stand in the line, which relies on Json keeping insertion
// order.
std::vector<std::string> keys(const Json& object) {
    std::vector<std::string> names;
    for (const auto& item : object.items()) names.push_back(item.key());
    return names;
}

TEST(JsonReport, GoldenStreamsParseLineByLine) {
    for (const char* name : {"all_pass", "one_fails", "ignored", "show_output", "time_limit", "shuffled"}) {
        std::ifstream file(std::string(GOLDEN_DIR) + "/reports/" + name + ".json", std::ios::binary);
        // A file that cannot be opened would give no lines, and the loop below would pass without
        // checking anything.
        ASSERT_TRUE(file) << name;
        // accept reports a bad line by returning false instead of throwing, so the remaining lines
        // are still checked.
        for (std::string line; std::getline(file, line);)
            EXPECT_TRUE(Json::accept(line)) << name << ": " << line;
    }
}

TEST(JsonReport, ListingEvents) {
    Stream stream;
    auto desc = integration_case("coexists_with_velorance_reorientation_on_clear");
    desc.start_line = 277;
    ASSERT_TRUE(stream.writer->begin_listing().ok());
    ASSERT_TRUE(stream.writer->list_case(desc, "test").ok());
    caserun::ListTally tally;
    tally.cases = 1;
    ASSERT_TRUE(stream.writer->end_listing(tally).ok());
    EXPECT_EQ(stream.out->text(),
              "{ \"type\": \"suite\", \"event\": \"discovery\" }\n"
              "{ \"type\": \"test\", \"event\": \"discovered\", \"name\": "
              "\"coexists_with_velorance_reorientation_on_clear\", \"ignore\": false, \"ignore_message\": \"\", "
              "\"source_path\": \"tests\\\\auto_pick_integration\", \"start_line\": 277, \"start_col\": 4, "
              "\"end_line\": 140, \"end_col\": 36 }\n"
              "{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": 1, \"benchmarks\": 0, \"total\": 1, "
              "\"ignored\": 0 }\n");
    // The backslash is doubled in the text and single again once parsed.
    EXPECT_EQ(stream.lines()[1]["source_path"], "tests\\auto_pick_integration");
    // A listing goes out in blocks of whole lines, here all in one.
    EXPECT_EQ(stream.out->writes(), 1u);
}

// Only when asked (the CTest discovery's listing), a listed case's line ends with its tags.
TEST(JsonReport, ListedCaseEndsWithItsTagsWhenAsked) {
    auto desc = integration_case("loads");
    desc.tags = {"slow", "db"};
    Stream plain;
    ASSERT_TRUE(plain.writer->list_case(desc, "test").ok());
    // The listing is ended before the text is read, because listed lines can wait in a block until
    // then. There was no begin_listing, so the case is the first line.
    ASSERT_TRUE(plain.writer->end_listing({}).ok());
    EXPECT_FALSE(plain.lines()[0].contains("tags"));

    Stream tagged(false, true);
    ASSERT_TRUE(tagged.writer->list_case(desc, "test").ok());
    // The same description is listed three times with different tags: two plain ones, one with a
    // quote to escape, and none, which must give an empty array and not a missing member.
    desc.tags = {"a\"b"};
    ASSERT_TRUE(tagged.writer->list_case(desc, "test").ok());
    desc.tags.clear();
    ASSERT_TRUE(tagged.writer->list_case(desc, "test").ok());
    ASSERT_TRUE(tagged.writer->end_listing({}).ok());
    const auto lines = tagged.lines();
    EXPECT_EQ(keys(lines[0]).back(), "tags");
    EXPECT_EQ(lines[0]["tags"], Json::array({"slow", "db"}));
    // Parsing loses the spacing, so the end of the line is also checked as raw text.
    EXPECT_NE(tagged.out->text().find(", \"end_col\": 36, \"tags\": [\"slow\", \"db\"] }\n"), std::string::npos)
        << tagged.out->text();
    EXPECT_EQ(lines[1]["tags"], Json::array({"a\"b"}));
    EXPECT_EQ(lines[2]["tags"], Json::array());
}

TEST(JsonReport, StartAndSlowPutEventBeforeName) {
    Stream stream;
    const auto desc = integration_case("x");
    ASSERT_TRUE(stream.writer->case_started(desc).ok());
    // A slow notice does not end the case: its event is "timeout", and the same case still
    // finishes as ok afterwards.
    ASSERT_TRUE(stream.writer->case_slow(desc, 60s).ok());
    ASSERT_TRUE(stream.writer->case_finished(completed(desc, Kind::ok)).ok());
    const auto lines = stream.lines();
    EXPECT_EQ(keys(lines[0]), (std::vector<std::string>{"type", "event", "name"}));
    EXPECT_EQ(lines[1]["event"], "timeout");
    EXPECT_EQ(keys(lines[2]), (std::vector<std::string>{"type", "name", "event"}));
}

TEST(JsonReport, CaseResultMembers) {
    // Differs from plain only in its ignore message, which is what adds the "message" member to
    // the last row.
    auto ignored_with_reason = integration_case("x");
    ignored_with_reason.ignore_message = "later";
    const auto plain = integration_case("x");
    // "stdout" needs a nonempty output and either a failure or show_output: a passing case with
    // "out" has it only in the second row, and an empty output leaves it away even for a failure
    // with the option on. "exec_time" appears in the rows that give a time, and "reason" in the
    // time limit row.
    const struct {
        caserun::CompletedCase completed;
        bool show_output;
        std::vector<std::string> keys;
    } cases[] = {
        {completed(plain, Kind::ok, "out"), false, {"type", "name", "event"}},
        {completed(plain, Kind::ok, "out"), true, {"type", "name", "event", "stdout"}},
        {completed(plain, Kind::failed, "out"), false, {"type", "name", "event", "stdout"}},
        {completed(plain, Kind::failed, ""), true, {"type", "name", "event"}},
        {completed(plain, Kind::failed_with_message, "out", 1s, "M"), false,
         {"type", "name", "event", "exec_time", "stdout", "message"}},
        {completed(plain, Kind::failed_time_limit, "", 2s), false, {"type", "name", "event", "exec_time", "reason"}},
        {completed(plain, Kind::ignored), false, {"type", "name", "event"}},
        {completed(ignored_with_reason, Kind::ignored), false, {"type", "name", "event", "message"}},
    };
    for (const auto& c : cases) {
        Stream stream(c.show_output);
        ASSERT_TRUE(stream.writer->case_finished(c.completed).ok());
        // at(0) throws when nothing was written, where an index would be undefined behavior.
        EXPECT_EQ(keys(stream.lines().at(0)), c.keys) << stream.out->text();
    }
}

TEST(JsonReport, TimesAndEventWords) {
    Stream stream;
    const auto desc = integration_case("x");
    // Times are written as the shortest decimal of the seconds: 1s gives 1, 1500us gives 0.0015
    // and the run's 100ms gives 0.1.
    ASSERT_TRUE(stream.writer->case_finished(completed(desc, Kind::ok, "", 1s)).ok());
    ASSERT_TRUE(stream.writer->case_finished(completed(desc, Kind::failed_time_limit, "", 1500us)).ok());
    caserun::RunTally tally;
    // Set by hand, without the case that passed above. The closing event says "passed": 0, so its
    // counts come from the tally and not from the cases the writer has seen.
    tally.failed = 1;
    tally.elapsed = 100ms;
    const auto verdict = stream.writer->end_run(tally);
    ASSERT_TRUE(verdict.ok());
    // ok() above tells that the event was written; the value is the run's verdict, false because
    // the tally has a failure.
    EXPECT_FALSE(verdict.value());
    EXPECT_EQ(stream.out->text(),
              "{ \"type\": \"test\", \"name\": \"x\", \"event\": \"ok\", \"exec_time\": 1 }\n"
              "{ \"type\": \"test\", \"name\": \"x\", \"event\": \"failed\", \"exec_time\": 0.0015, \"reason\": "
              "\"time limit exceeded\" }\n"
              "{ \"type\": \"suite\", \"event\": \"failed\", \"passed\": 0, \"failed\": 1, \"ignored\": 0, "
              "\"measured\": 0, \"filtered_out\": 0, \"exec_time\": 0.1 }\n");
}

TEST(JsonReport, RunTextsAreEscapedAndDecoded) {
    Stream stream;
    const auto desc = integration_case("odd \"name\"\\/\t");
    // The first C3 lacks its second byte and becomes U+FFFD, written as EF BF BD, while the
    // complete pair C3 A9 passes through. The control bytes and DEL turn into escapes.
    const std::string captured = report_test::bytes("nul\0 esc\x1b del\x7f bad\xc3 caf\xc3\xa9\r\n");
    ASSERT_TRUE(stream.writer->case_finished(completed(desc, Kind::failed_with_message, captured, {}, "bad\xff")).ok());
    EXPECT_EQ(stream.out->text(),
              "{ \"type\": \"test\", \"name\": \"odd \\\"name\\\"\\\\/\\t\", \"event\": \"failed\", \"stdout\": "
              "\"nul\\u0000 esc\\u001b del\\u007f bad\xEF\xBF\xBD caf\xc3\xa9\\r\\n\", \"message\": "
              "\"bad\xEF\xBF\xBD\" }\n");
    const auto line = stream.lines().at(0);
    EXPECT_EQ(line["name"], desc.name);
    // Reading back restores the control bytes, but the invalid byte stays replaced: that step
    // cannot be undone.
    EXPECT_EQ(line["stdout"], report_test::bytes("nul\0 esc\x1b del\x7f bad\xEF\xBF\xBD caf\xc3\xa9\r\n"));
}

// A long captured output goes out in pieces as it is escaped, never copied whole: the line is the
// one a short output would give, whatever falls on the pieces' edges.
TEST(JsonReport, LongOutputGivesTheSameLineInPieces) {
    Stream stream;
    // Filled to at least 200 KiB with a line that has quotes, a backslash, a three-byte character
    // and two invalid bytes, so that cutting in the wrong place would change the text.
    std::string captured;
    while (captured.size() < (200 << 10)) captured += "line \"q\"\\ \xE2\x82\xAC\xFF\xC3\n";
    ASSERT_TRUE(stream.writer->case_finished(completed(integration_case("big"), Kind::failed, captured)).ok());
    // The expected line is decoded and escaped in one go over the whole output, so the pieces must
    // add up to exactly that.
    EXPECT_EQ(stream.out->text(), "{ \"type\": \"test\", \"name\": \"big\", \"event\": \"failed\", \"stdout\": \"" +
                                      caserun::escape_json_text(caserun::platform::to_text_lossy(captured)) + "\" }\n");
    EXPECT_GT(stream.out->writes(), 1u);
}

TEST(JsonReport, WriteErrorIsReturned) {
    Stream stream;
    // Makes the output fail from its first write on.
    stream.out->fail_from = 0;
    const auto started = stream.writer->begin_run(4, 7);
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error().kind, caserun::platform::ErrorKind::BrokenPipe);
    // The failure shows here too: end_run gives an error instead of a verdict when its event
    // cannot be written.
    EXPECT_FALSE(stream.writer->end_run({}).ok());
}

}  // namespace
