// Names of the pipes a terminal emulator on Windows presents as its terminal.
#include "caserun/platform/console/console.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

TEST(MsysPipeName, RecognisesEmulatorPseudoTerminals) {
    // Accepted names start with msys- or cygwin-, with or without one backslash before it, and
    // have a -pty part. The refused rows each miss something: no pty, another prefix, the prefix
    // not at the start, capitals, or no text.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"msys-1888ae32e00d56aa-pty0-from-master", true},
        {"\\msys-1888ae32e00d56aa-pty0-to-master", true},
        {"cygwin-e022582115c10879-pty4-from-master", true},
        {"\\cygwin-e022582115c10879-pty4-to-master", true},
        {"msys-1888ae32e00d56aa-cygcons0", false},
        {"cygwin-pipe-without-terminal", false},
        {"\\mingw-1888ae32e00d56aa-pty0-from-master", false},
        {"pipe-msys-1888-pty0", false},
        {"MSYS-1888-pty0", false},
        {"", false},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(caserun::platform::is_msys_pty_pipe_name(name), expected) << name;
}

}  // namespace
