// Cases declared where they are written; caserun::main runs them.
#include <cstdlib>
#include <iostream>
#include <string>

#include "caserun/check.hpp"
#include "caserun/register.hpp"

CASERUN_CASE(adds_up) { CASERUN_CHECK_EQ(2 + 2, 4); }

CASERUN_CASE(reports_a_failure) {
    const std::string word = "left";
    // The two words differ, so this check fails on every run.
    CASERUN_CHECK_EQ(word, "right");
}

CASERUN_CASE(not_yet, caserun::ignored("waits for a fix")) { caserun::fail("an ignored case ran"); }

// The body does fail, and its message "fails on purpose" contains the expected "on purpose".
CASERUN_CASE(fails_as_expected, caserun::expect_failure("on purpose")) { caserun::fail("fails on purpose"); }

CASERUN_CASE(sees_its_properties) {
    // getenv gives null for an unset variable, which std::string cannot take, so the check
    // compares "unset" instead.
    const char* mark = std::getenv("CONSUMER_MARK");
    CASERUN_CHECK_EQ(std::string(mark ? mark : "unset"), "from-properties");
    std::cout << "extra arguments reached the run\n";
}
