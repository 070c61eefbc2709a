// The secure random source.
#include "caserun/platform/system/random.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace {

TEST(SecureRandom, FillsBuffersOfAnySize) {
    EXPECT_TRUE(caserun::platform::fill_secure_random({}).ok());

    std::array<std::byte, 32> a{};
    std::array<std::byte, 32> b{};
    ASSERT_TRUE(caserun::platform::fill_secure_random(a).ok());
    ASSERT_TRUE(caserun::platform::fill_secure_random(b).ok());
    EXPECT_NE(a, b);

    // Large enough that a single call may return short; every byte must still be written.
    std::vector<std::byte> big(64 << 20, std::byte{0});
    ASSERT_TRUE(caserun::platform::fill_secure_random(big).ok());
    const auto zeros = std::count(big.end() - 4096, big.end(), std::byte{0});
    EXPECT_LT(zeros, 100);
}

}  // namespace
