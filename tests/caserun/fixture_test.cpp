// Fixtures: made before each case that names them, destroyed after on every ending, their
// members the body's own; a constructor that fails or skips decides the case.
#include "caserun/fixture.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "caserun/capture.hpp"
#include "caserun/failure.hpp"
#include "caserun/run/worker.hpp"
#include "caserun/skip.hpp"

namespace {

using Kind = caserun::CaseResult::Kind;

// Shared by the fixture, the case bodies and the tests, as the order of its entries is what the
// tests compare. run() empties it before each case.
std::vector<std::string> journal;
// The constructor takes no arguments when a case is run by name, so a test chooses its behaviour
// through this global before calling run().
enum class SetUp { works, fails, skips } set_up = SetUp::works;

struct Journal {
    Journal() {
        // Recorded before the constructor can throw. A journal holding "made" alone therefore
        // shows that construction began, and that neither the body nor the destructor ran.
        journal.push_back("made");
        if (set_up == SetUp::fails) caserun::fail("cannot set up");
        if (set_up == SetUp::skips) caserun::skip("nothing to set up");
    }
    ~Journal() { journal.push_back("destroyed"); }

protected:
    // Protected is enough for the bodies below to use it by its bare name, since they run as
    // members of a class derived from Journal.
    int value_ = 7;
};

// Holds the line of the declaration below, so nothing may come between the two.
constexpr unsigned kReadsLine = __LINE__ + 1;
CASERUN_FIXTURE_CASE(Journal, reads_a_member, caserun::tags("db")) {
    journal.push_back("body " + std::to_string(value_));
}
CASERUN_FIXTURE_CASE(Journal, fails_in_its_body) {
    journal.push_back("body");
    caserun::fail("body failed");
}
// Ends with an ordinary exception rather than a CaseFailure, to cover the ending that does not
// come from the library's own calls.
CASERUN_FIXTURE_CASE(Journal, throws_in_its_body) {
    journal.push_back("body");
    throw std::runtime_error("thrown");
}
CASERUN_FIXTURE_CASE(Journal, skips_in_its_body) {
    journal.push_back("body");
    caserun::skip("not here");
}

struct Step {
    const char* name;
    int by;
};
const Step steps[] = {{"one", 1}, {"two", 2}};
CASERUN_FIXTURE_TABLE(Journal, adds_per_row, steps) {
    // Each row starts from 7, giving 8 for "one" and 9 for "two". A fixture shared between the
    // rows would give 10 for the second.
    value_ += row.by;
    journal.push_back(std::string(row.name) + " " + std::to_string(value_));
}

// There is no empty reference to return for an unknown name, so a misspelled one throws and fails
// the calling test with the name in the message.
const caserun::CaseEntry& declared(const std::string& name) {
    for (const auto& entry : caserun::registered_cases())
        if (entry.desc.name == name) return entry;
    throw std::runtime_error("not declared: " + name);
}

caserun::CompletedCase run(const std::string& name) {
    caserun::install_output_routing();
    journal.clear();
    const caserun::CaseEntry& entry = declared(name);
    // std::get throws if the entry holds another kind of function, so this helper serves only
    // cases stored as a CaseFunction.
    return caserun::run_case(0, entry.desc, std::get<caserun::CaseFunction>(entry.function),
                             caserun::WorkerSettings{true, std::nullopt});
}

using Journey = std::vector<std::string>;

TEST(Fixture, MadeBeforeTheBodyAndDestroyedAfterOnEveryEnding) {
    set_up = SetUp::works;
    EXPECT_EQ(run("reads_a_member").result.kind, Kind::ok);
    EXPECT_EQ(journal, (Journey{"made", "body 7", "destroyed"}));

    const auto failed = run("fails_in_its_body");
    EXPECT_EQ(failed.result.kind, Kind::failed);
    EXPECT_EQ(journal, (Journey{"made", "body", "destroyed"}));
    ASSERT_TRUE(failed.ending);
    EXPECT_EQ(failed.ending->message, "body failed");

    EXPECT_EQ(run("throws_in_its_body").result.kind, Kind::failed);
    EXPECT_EQ(journal, (Journey{"made", "body", "destroyed"}));

    const auto skipped = run("skips_in_its_body");
    EXPECT_EQ(skipped.result.kind, Kind::ignored);
    // The reason for a skip comes back in the descriptor of the completed case, not in its ending.
    EXPECT_EQ(skipped.desc.ignore_message, "not here");
    EXPECT_EQ(journal, (Journey{"made", "body", "destroyed"}));
}

// A constructor that does not finish leaves no fixture to destroy, and no body runs.
TEST(Fixture, ConstructorThatFailsOrSkipsDecidesTheCase) {
    set_up = SetUp::fails;
    const auto failed = run("reads_a_member");
    EXPECT_EQ(failed.result.kind, Kind::failed);
    ASSERT_TRUE(failed.ending);
    EXPECT_EQ(failed.ending->message, "cannot set up");
    // The constructor's failure is reported into the case's captured output, just as one from a
    // body would be.
    EXPECT_NE(failed.captured_output.find("cannot set up"), std::string::npos) << failed.captured_output;
    EXPECT_EQ(journal, Journey{"made"});

    set_up = SetUp::skips;
    const auto skipped = run("reads_a_member");
    EXPECT_EQ(skipped.result.kind, Kind::ignored);
    EXPECT_EQ(skipped.desc.ignore_message, "nothing to set up");
    EXPECT_EQ(journal, Journey{"made"});
    // The global outlasts this test, so it is put back for whichever runs next.
    set_up = SetUp::works;
}

// Rows are run as separate cases, named after the table and the row's name field with "::"
// between.
TEST(Fixture, EachRowOfAFixtureTableGetsAFixtureOfItsOwn) {
    set_up = SetUp::works;
    EXPECT_EQ(run("adds_per_row::one").result.kind, Kind::ok);
    EXPECT_EQ(journal, (Journey{"made", "one 8", "destroyed"}));
    EXPECT_EQ(run("adds_per_row::two").result.kind, Kind::ok);
    EXPECT_EQ(journal, (Journey{"made", "two 9", "destroyed"}));
}

TEST(Fixture, DeclaredLikeACaseAtItsName) {
    const caserun::CaseDescriptor& desc = declared("reads_a_member").desc;
    EXPECT_EQ(desc.start_line, kReadsLine);
    EXPECT_EQ(desc.start_col, 31u);  // inside "CASERUN_FIXTURE_CASE(Journal, "
    // Columns count from 1 and the end is one past the last character: the 14 characters of the
    // name fill columns 31 to 44, so the end is 45.
    EXPECT_EQ(desc.end_col, 31u + std::string("reads_a_member").size());
    EXPECT_EQ(desc.tags, std::vector<std::string>{"db"});
    EXPECT_EQ(declared("adds_per_row::one").desc.start_col, 32u);  // inside "CASERUN_FIXTURE_TABLE(Journal, "
}

}  // namespace
