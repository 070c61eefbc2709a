// A fixture that needs an argument: the build stops with how a fixture is made.
// expect: CASERUN_FIXTURE_CASE: the fixture must be default-constructible
#include "caserun/fixture.hpp"

struct Database {
    explicit Database(int size) : size_(size) {}
    int size_;
};
CASERUN_FIXTURE_CASE(Database, opens) { (void)size_; }
