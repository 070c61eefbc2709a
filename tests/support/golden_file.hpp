// Comparing an output with its golden file, or rewriting the file when UPDATE_GOLDEN=1.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace golden {

// Compares `actual` with the file at `path`; with UPDATE_GOLDEN=1 in the environment it writes
// `actual` to the file instead, to be read in the diff.
inline void expect_file(const std::filesystem::path& path, const std::string& actual) {
    if (const char* update = std::getenv("UPDATE_GOLDEN"); update != nullptr && std::string_view(update) == "1") {
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << "missing golden file " << path;
    const std::string expected{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_EQ(expected, actual) << "golden file " << path;
}

}  // namespace golden
