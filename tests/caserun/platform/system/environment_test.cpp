// Reading, setting, removing and listing process environment variables.
#include "caserun/platform/system/environment.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using caserun::platform::ErrorKind;

namespace {

// The environment belongs to the whole process, so a value left behind would be seen by the next
// test. Both names are removed after each test, even one that stopped at a failed ASSERT; the
// result is dropped because a test may have set neither.
class Environment : public testing::Test {
protected:
    void TearDown() override {
        for (const char* name : {"PLATFORM_ENV_TEST_A", "PLATFORM_ENV_TEST_B"}) (void)caserun::platform::remove_env(name);
    }
};

// Text that is not valid Unicode: bytes that are not UTF-8 on POSIX; on Windows, whose values are
// wide strings held as WTF-8, an unpaired surrogate.
#ifdef _WIN32
const std::string not_unicode = "\xED\xA0\x80";
#else
// Neither 0xFF nor 0xFE occurs anywhere in UTF-8, so the text getter must refuse this value while
// get_env still returns its bytes.
const std::string not_unicode = "\xFF\xFE";
#endif

TEST_F(Environment, RoundTripsValuesIncludingOnesThatAreNotUnicode) {
    const std::vector<std::string> values = {"", "plain", "with = sign", "caf\xC3\xA9", "bad " + not_unicode + " byte"};
    for (const auto& value : values) {
        ASSERT_TRUE(caserun::platform::set_env("PLATFORM_ENV_TEST_A", value).ok());
        EXPECT_EQ(caserun::platform::get_env("PLATFORM_ENV_TEST_A"), value);
        // Only the last value contains not_unicode. For it get_env must match byte for byte and
        // get_env_text must hold nothing; the other four, the empty one included, must come back
        // as text.
        const bool valid = value.find(not_unicode) == std::string::npos;
        EXPECT_EQ(caserun::platform::get_env_text("PLATFORM_ENV_TEST_A").has_value(), valid) << value;
    }
    ASSERT_TRUE(caserun::platform::remove_env("PLATFORM_ENV_TEST_A").ok());
    EXPECT_FALSE(caserun::platform::get_env("PLATFORM_ENV_TEST_A"));
    EXPECT_FALSE(caserun::platform::get_env_text("PLATFORM_ENV_TEST_A"));
    EXPECT_TRUE(caserun::platform::remove_env("PLATFORM_ENV_TEST_A").ok()) << "removing an absent name is no error";
}

TEST_F(Environment, RejectsUnusableNamesAndValues) {
    struct Case {
        std::string name;
        std::string value;
    };
    // The strings with a NUL inside are built with a length of 3, since construction from the bare
    // literal would stop at the NUL and leave an ordinary "A" or "x".
    const std::vector<Case> cases = {
        {"", "x"},
        {"A=B", "x"},
        {std::string("A\0B", 3), "x"},
        {"PLATFORM_ENV_TEST_A", std::string("x\0y", 3)},
    };
    for (const auto& c : cases) {
        const auto result = caserun::platform::set_env(c.name, c.value);
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error().kind, ErrorKind::InvalidInput);
        EXPECT_FALSE(caserun::platform::display_string(result.error()).empty());
        // In the last case only the value is bad. Its name is usable, and removing an absent name
        // succeeds, so remove_env is expected to fail just for the other three.
        if (c.name != "PLATFORM_ENV_TEST_A") {
            EXPECT_FALSE(caserun::platform::remove_env(c.name).ok()) << c.name;
        }
    }
    // The refused value must not have been stored in part, such as "x" cut at its NUL.
    EXPECT_FALSE(caserun::platform::get_env("PLATFORM_ENV_TEST_A"));
}

TEST_F(Environment, NameWithEqualsDoesNotMatchAnotherVariable) {
    // An environment entry has the form name=value, here PLATFORM_ENV_TEST_A=B=c. A lookup that
    // only compared the start of the entry with the asked name and a '=' would find
    // "PLATFORM_ENV_TEST_A=B" with the value "c".
    ASSERT_TRUE(caserun::platform::set_env("PLATFORM_ENV_TEST_A", "B=c").ok());
    EXPECT_FALSE(caserun::platform::get_env("PLATFORM_ENV_TEST_A=B"));
}

TEST_F(Environment, ListHoldsEveryVariableInOrder) {
    ASSERT_TRUE(caserun::platform::set_env("PLATFORM_ENV_TEST_A", "first=1").ok());
    ASSERT_TRUE(caserun::platform::set_env("PLATFORM_ENV_TEST_B", "").ok());
    const auto vars = caserun::platform::list_env();
    // Gives an iterator into vars rather than a copy, so that the positions of two variables can
    // be compared below.
    const auto find = [&](const std::string& name) {
        return std::find_if(vars.begin(), vars.end(), [&](const auto& v) { return v.first == name; });
    };
    const auto a = find("PLATFORM_ENV_TEST_A");
    const auto b = find("PLATFORM_ENV_TEST_B");
    ASSERT_NE(a, vars.end());
    ASSERT_NE(b, vars.end());
    // The value has a '=' of its own: an entry is split at the first one after the name, not at
    // the last.
    EXPECT_EQ(a->second, "first=1");
    EXPECT_EQ(b->second, "");
    EXPECT_LT(a, b) << "a variable added later comes later";
}

TEST(EnvNames, CompareByteWise) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows compares environment names without regard to letter case";
#endif
    EXPECT_TRUE(caserun::platform::env_name_equal("HOME", "HOME"));
    EXPECT_FALSE(caserun::platform::env_name_equal("HOME", "Home"));
    EXPECT_TRUE(caserun::platform::env_name_less("HOME", "Home"));
    // Bytes compare as unsigned: 'Z' is 0x5A and comes before 0xC3. As a signed char 0xC3 would be
    // -61 and the order would turn round.
    EXPECT_TRUE(caserun::platform::env_name_less("Z", "\xC3\xA9"));
    EXPECT_FALSE(caserun::platform::env_name_less("\xC3\xA9", "Z"));
    EXPECT_TRUE(caserun::platform::env_name_less("A", "AB"));
}

}  // namespace
