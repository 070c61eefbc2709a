// Printable stack backtraces.
#include "caserun/platform/diagnostics/backtrace.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <type_traits>

namespace {

// Captures a backtrace from below the standard library's shared object, whose exported
// frames carry names even where the test executable's own frames do not.
struct CapturingBuffer : std::streambuf {
    bool full = true;
    std::string trace;
    int_type overflow(int_type c) override {
        if (trace.empty()) trace = caserun::platform::capture_backtrace(full);
        return c;
    }
};

// The demangled name of std::streamsize, the count type of the frames looked for.
const std::string streamsize = std::is_same_v<std::streamsize, long> ? "long" : "long long";

std::string trace_through_library(bool full) {
    CapturingBuffer buffer;
    buffer.full = full;
    std::ostream out(&buffer);
    out.write("abc", 3);
    return buffer.trace;
}

TEST(Backtrace, NumberedDemangledFrames) {
    const std::string full = trace_through_library(true);
    ASSERT_EQ(full.rfind("stack backtrace:\n", 0), 0u) << full;
    std::istringstream lines(full.substr(17));
    std::string line;
    int expected = 0;
    while (std::getline(lines, line)) {
        std::ostringstream index;
        index.width(4);
        index << expected++;
        EXPECT_EQ(line.rfind(index.str() + ": ", 0), 0u) << line;
    }
    EXPECT_GT(expected, 3);
    EXPECT_NE(full.find(": std::ostream::write(char const*, " + streamsize + ")\n"), std::string::npos) << full;
    EXPECT_NE(full.find(": std::basic_streambuf<char, std::char_traits<char> >::xsputn(char const*, " + streamsize + ")\n"),
              std::string::npos)
        << full;
    EXPECT_EQ(full.find("_ZN"), std::string::npos) << full;
}

TEST(Backtrace, ShortWithoutMarkersKeepsEveryFrame) {
    const std::string shorter = trace_through_library(false);
    ASSERT_EQ(shorter.rfind("stack backtrace:\n", 0), 0u);
    EXPECT_NE(shorter.find("::write(char const*, " + streamsize + ")"), std::string::npos) << shorter;
}

}  // namespace
