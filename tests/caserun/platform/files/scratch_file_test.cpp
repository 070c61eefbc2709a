// Scratch files: what was appended reads back from anywhere, and nothing of them is ever found.
#include "caserun/platform/files/scratch_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "caserun/platform/files/files.hpp"

namespace {

namespace fs = std::filesystem;

// Each test gets an empty folder of its own, since the tests judge by the folder being empty. The
// process id keeps parallel runs apart, and the static counter does so for tests within one
// process, where every test has a new fixture object.
class Scratch : public testing::Test {
protected:
    void SetUp() override {
        static int count = 0;
        dir_ = fs::temp_directory_path() /
               ("scratch-" + std::to_string(caserun::platform::process_id()) + "-" + std::to_string(++count));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

// Returns just the bytes that were read, so a short read shows as a shorter string. A failed read
// is recorded as a test failure and gives "".
std::string read(const caserun::platform::ScratchFile& file, std::uint64_t offset, std::size_t size) {
    std::string bytes(size, '\0');
    const auto got = file.read_at(offset, std::span<char>(bytes.data(), bytes.size()));
    EXPECT_TRUE(got.ok());
    bytes.resize(got.ok() ? got.value() : 0);
    return bytes;
}

TEST_F(Scratch, ReadsBackWhatWasAppendedAndLeavesNothing) {
    std::string pattern(3 << 20, '\0');
    // The letters repeat every 26 bytes, so a read that is off by any other distance gives
    // different text.
    for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>('a' + i % 26);
    {
        auto made = caserun::platform::ScratchFile::create(dir_.string());
        ASSERT_TRUE(made.ok()) << caserun::platform::debug_string(made.error());
        caserun::platform::ScratchFile file = std::move(made).value();
        ASSERT_TRUE(file.append("head ").ok());
        ASSERT_TRUE(file.append(pattern).ok());
        // Reading moves nothing: what is appended next still lands at the end.
        EXPECT_EQ(read(file, 0, 5), "head ");
        ASSERT_TRUE(file.append(" tail").ok());
        EXPECT_EQ(file.size(), 5 + pattern.size() + 5);
        // The five bytes of "head " shift the pattern, so file offset 1000008 holds pattern index
        // 1000003, the letter 'r'.
        EXPECT_EQ(read(file, 5 + 1'000'003, 40), pattern.substr(1'000'003, 40));
        EXPECT_EQ(read(file, 5, pattern.size()), pattern);
        // Fewer bytes only at the end.
        EXPECT_EQ(read(file, file.size() - 3, 10), "ail");
        // Reading exactly at the end is a success with zero bytes, not an error.
        EXPECT_EQ(read(file, file.size(), 10), "");
#ifndef _WIN32
        EXPECT_TRUE(fs::is_empty(dir_)) << "a scratch file has no name in its folder";
#endif
    }
    // The block's end has destroyed the file, so from here on the folder must be empty on Windows
    // too.
    EXPECT_TRUE(fs::is_empty(dir_));
}

#ifndef _WIN32
// The folder has to exist already: create() reports the missing one and does not make it.
TEST_F(Scratch, FolderThatCannotHoldItIsAnError) {
    const auto made = caserun::platform::ScratchFile::create((dir_ / "missing").string());
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error().kind, caserun::platform::ErrorKind::NotFound);
}
#endif

}  // namespace
