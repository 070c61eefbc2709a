// The command-line arguments as platform strings.
#include "caserun/platform/system/arguments.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Arguments, KeepsEveryByteAndTheProgramName) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows reads the arguments from the process's own wide command line, not from argv";
#endif
    // Each element of argv points into the strings of given, so given must stay unchanged until
    // the last call.
    std::vector<std::string> given = {"prog", "", "two words", "caf\xC3\xA9", "bad\xFF", "--test-threads=1"};
    std::vector<char*> argv;
    for (auto& arg : given) argv.push_back(arg.data());
    argv.push_back(nullptr);
    EXPECT_EQ(caserun::platform::process_arguments(static_cast<int>(given.size()), argv.data()), given);
    // The count decides, not the terminating null: zero gives an empty list although argv still
    // holds six arguments.
    EXPECT_TRUE(caserun::platform::process_arguments(0, argv.data()).empty());
}

}  // namespace
