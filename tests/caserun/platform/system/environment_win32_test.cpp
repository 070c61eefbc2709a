// The Windows environment rules: names without regard to letter case, values as WTF-8.
#include "caserun/platform/system/environment.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

class Win32Environment : public testing::Test {
protected:
    void TearDown() override { (void)caserun::platform::remove_env("WIN32_ENV_TEST"); }
};

TEST_F(Win32Environment, NamesMatchInAnyLetterCase) {
    ASSERT_TRUE(caserun::platform::set_env("Win32_Env_Test", "value").ok());
    EXPECT_EQ(caserun::platform::get_env("WIN32_ENV_TEST"), "value");
    ASSERT_TRUE(caserun::platform::remove_env("win32_env_test").ok());
    EXPECT_FALSE(caserun::platform::get_env("Win32_Env_Test"));

    EXPECT_TRUE(caserun::platform::env_name_equal("Path", "PATH"));
    EXPECT_FALSE(caserun::platform::env_name_equal("PATH", "PATH2"));
    EXPECT_TRUE(caserun::platform::env_name_less("apple", "BANANA"));
    EXPECT_TRUE(caserun::platform::env_name_less("A", "b"));
    EXPECT_FALSE(caserun::platform::env_name_less("b", "A"));
    // '_' sorts after the letters once they are compared as capitals.
    EXPECT_TRUE(caserun::platform::env_name_less("AB", "A_"));
    EXPECT_TRUE(caserun::platform::env_name_less("ab", "A_"));
}

TEST_F(Win32Environment, EmptyValueIsPresent) {
    ASSERT_TRUE(caserun::platform::set_env("WIN32_ENV_TEST", "").ok());
    EXPECT_EQ(caserun::platform::get_env("WIN32_ENV_TEST"), "");
}

TEST_F(Win32Environment, LongValuesAndUnpairedSurrogates) {
    const std::string long_value(30000, 'x');
    ASSERT_TRUE(caserun::platform::set_env("WIN32_ENV_TEST", long_value).ok());
    EXPECT_EQ(caserun::platform::get_env("WIN32_ENV_TEST"), long_value);

    // A UTF-16 value with a lone surrogate is kept as WTF-8, but it is no text.
    const std::string lone = "x\xED\xA0\x80y";
    ASSERT_TRUE(caserun::platform::set_env("WIN32_ENV_TEST", lone).ok());
    EXPECT_EQ(caserun::platform::get_env("WIN32_ENV_TEST"), lone);
    EXPECT_FALSE(caserun::platform::get_env_text("WIN32_ENV_TEST"));

    ASSERT_TRUE(caserun::platform::set_env("WIN32_ENV_TEST", "caf\xC3\xA9 \xF0\x9F\x98\x80").ok());
    EXPECT_EQ(caserun::platform::get_env_text("WIN32_ENV_TEST"), "caf\xC3\xA9 \xF0\x9F\x98\x80");
}

}  // namespace
