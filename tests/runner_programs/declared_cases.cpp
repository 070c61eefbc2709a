// Cases declared in every way the declaration macros give: table rows, fixtures, skips and tags.
#include <cstdlib>
#include <iostream>
#include <string>

#include "caserun/check.hpp"
#include "caserun/fixture.hpp"
#include "caserun/main.hpp"
#include "caserun/skip.hpp"
#include "caserun/table_cases.hpp"

namespace {

struct Number {
    const char* name;
    const char* text;
    int value;
};
const Number numbers[] = {{"zero", "0", 0}, {"negative", "-12", -12}, {"wrong", "7", 8}};
CASERUN_TABLE(parses, numbers) { CASERUN_CHECK_EQ(std::stoi(row.text), row.value); }
// Made file-safe, parses::zero's name is this case's: their JUnit files must stay apart.
CASERUN_CASE(parses__zero) {}

// Says when it is made and destroyed, in the case's captured output.
struct Journal {
    Journal() { std::cout << "made\n"; }
    ~Journal() { std::cout << "destroyed\n"; }

protected:
    std::string name_ = "journal";
};

CASERUN_FIXTURE_CASE(Journal, fixture_on_pass) { std::cout << "body of " << name_ << "\n"; }
CASERUN_FIXTURE_CASE(Journal, fixture_on_fail) {
    std::cout << "body of " << name_ << "\n";
    caserun::fail("the body failed");
}

struct BrokenSetUp : Journal {
    BrokenSetUp() { caserun::fail("the set-up failed"); }
};
CASERUN_FIXTURE_CASE(BrokenSetUp, set_up_fails) { std::cout << "a body after a failed set-up\n"; }

struct NoDatabase : Journal {
    NoDatabase() { caserun::skip("no database here"); }
};
CASERUN_FIXTURE_CASE(NoDatabase, set_up_skips) { std::cout << "a body after a skipped set-up\n"; }

CASERUN_CASE(skips_at_run_time) {
    std::cout << "looked for a network\n";
    caserun::skip("no network here");
}

// Skipped where the CTest discovery's PROPERTIES did not set its variable.
CASERUN_CASE(sees_its_environment) {
    const char* mark = std::getenv("DECLARED_MARK");
    if (mark == nullptr) caserun::skip("DECLARED_MARK is not set");
    CASERUN_CHECK_EQ(std::string(mark), "kept");
}

CASERUN_CASE(tagged, caserun::tags("slow", "db")) {}
CASERUN_CASE(not_yet, caserun::ignored("later")) {}

const Number steps[] = {{"first", "1", 1}, {"second", "2", 2}};
CASERUN_FIXTURE_TABLE(Journal, per_row_fixture, steps, caserun::tags("rows")) {
    std::cout << "row " << row.name << " of " << name_ << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    caserun::run_case_table(argc, argv, caserun::registered_cases());
    return 0;
}
