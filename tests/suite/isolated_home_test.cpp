// The isolated home: made owner-only under its names, removed with what it holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "caserun/platform/text/debug_text.hpp"
#include "suite/isolated_home.hpp"
#include "tests/support/file_contents.hpp"
#include "tests/support/suite_support.hpp"
#ifndef _WIN32
#include "tests/support/descriptor_limit.hpp"
#endif

namespace {

namespace fs = std::filesystem;
using suite_test::EnvOverride;
using suite_test::PrivateTmp;
using suite_test::TempDirOverride;

// The paths are copied out of the block so that they can still be checked once both homes have
// been destroyed at its closing brace.
TEST(IsolatedHome, CreatesDistinctOwnerOnlyDirectoriesAndRemovesThemWithContents) {
    PrivateTmp tmp;
    std::string first_path, second_path;
    {
        auto first = suite::IsolatedHome::create();
        auto second = suite::IsolatedHome::create();
        ASSERT_TRUE(first.ok() && second.ok());
        first_path = first.value().path();
        second_path = second.value().path();
        EXPECT_NE(first_path, second_path);
        for (const auto& path : {first_path, second_path}) {
            EXPECT_EQ(fs::path(path).parent_path(), tmp.path());
            const std::string name = fs::path(path).filename().string();
            // Four characters for ".tmp" and six drawn ones make ten. The check is fatal because
            // substr(4) below throws on a name shorter than four characters.
            ASSERT_EQ(name.size(), 10u);
            EXPECT_EQ(name.substr(0, 4), ".tmp");
            // The cast is needed because isalnum is undefined for a negative char.
            for (char c : name.substr(4)) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << name;
#ifndef _WIN32
            // The mask keeps the nine read, write and execute bits, so a set-group-ID bit
            // inherited from the parent folder does not upset the comparison with 0700.
            EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_all);
#endif
        }
        // What the tool leaves behind goes with the home.
        fs::create_directories(fs::path(first_path) / "a" / "b");
        // The temporary stream is closed at the end of the statement, so the file is no longer
        // open when the home is removed.
        std::ofstream(fs::path(first_path) / "a" / "b" / "f") << "x";
        // Two objects now end with the block: the new owner, destroyed first as it was declared
        // last, and the moved-from value still inside the first result. The path must survive the
        // move, and the folder must be gone after both destructors.
        suite::IsolatedHome moved = std::move(first).value();
        EXPECT_EQ(moved.path(), first_path);
    }
    EXPECT_FALSE(fs::exists(first_path));
    EXPECT_FALSE(fs::exists(second_path));
    // Stronger than the two checks above: the homes left nothing else beside them in the temporary
    // folder either.
    EXPECT_TRUE(tmp.entries().empty());
}

// A home that cannot be removed completely leaves the case alone, but is never left in silence.
TEST(IsolatedHome, WhatCannotBeRemovedIsNamedInOneWarningLine) {
    PrivateTmp tmp;
    auto created = suite::IsolatedHome::create();
    ASSERT_TRUE(created.ok());
    // Taken before the move below, since created no longer owns the home after it.
    const std::string home = created.value().path();
    const fs::path stuck = fs::path(home) / "sub" / "c";
    fs::create_directories(stuck.parent_path());
    std::ofstream(stuck) << "x";
#ifdef _WIN32
    // A file held open without delete sharing cannot go.
    std::ifstream held(stuck);
    // The entry named differs by platform: here it is the file itself, which is held open, while
    // elsewhere it is the subfolder, which cannot be opened to be emptied.
    const std::string entry = stuck.string();
    const std::string reason = "(os error 32)\n";
#else
    const std::string entry = home + "/sub";
    // 24 is EMFILE on Linux, the error for a process that has used up its descriptors.
    const std::string reason = "Too many open files (os error 24)\n";
#endif
    // The capture has to begin before the inner block, because the warning is written by the
    // home's destructor at the end of that block.
    testing::internal::CaptureStderr();
    {
#ifndef _WIN32
        // With one descriptor the home can be read, but no folder inside it opened.
        const platform_test::DescriptorLimit limit(1);
#endif
        // Declared after the limit and so destroyed before it: the removal runs while descriptors
        // are still short, and the limit is lifted afterwards. Swapping the two declarations would
        // let the removal succeed.
        const suite::IsolatedHome ending = std::move(created).value();
    }
    const std::string warning = testing::internal::GetCapturedStderr();
    // The start and the end of the text are compared separately, which leaves the system's wording
    // between them open on Windows. The newline count then proves that the warning is one line.
    EXPECT_TRUE(warning.starts_with("warning: could not remove " + entry + ": ")) << warning;
    EXPECT_TRUE(warning.ends_with(reason)) << warning;
    EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << warning;
    EXPECT_TRUE(fs::exists(stuck));
}

TEST(IsolatedHome, RelativeTemporaryDirectoryIsJoinedOntoTheCurrentDirectory) {
    PrivateTmp tmp;
    // The current folder belongs to the whole process, so it is saved here and put back at the end
    // for the tests that run later.
    const fs::path old_cwd = fs::current_path();
    fs::current_path(tmp.path());
    fs::create_directory("rel");
    {
        // The relative name resolves against the private folder entered above, where "rel" has
        // just been made. The home's parent must come out as the full path, not as "rel".
        TempDirOverride relative("rel");
        auto home = suite::IsolatedHome::create();
        ASSERT_TRUE(home.ok());
        EXPECT_EQ(fs::path(home.value().path()).parent_path(), tmp.path() / "rel");
    }
    // Put back after the home has gone and before the private folder ends, because Windows does
    // not remove a folder that is some process's current one.
    fs::current_path(old_cwd);
}

TEST(IsolatedHome, TheTestEnvironmentsScratchFolderWinsWhenSetAndNotEmpty) {
    PrivateTmp tmp;
    fs::create_directory(tmp.path() / "scratch");
    // Two rows of a value and the parent expected for it: a set variable puts the home in
    // "scratch", and an empty one counts as unset, so the home lands directly in the private
    // temporary folder.
    for (const auto& [value, parent] : {std::pair{(tmp.path() / "scratch").string(), tmp.path() / "scratch"},
                                        std::pair{std::string(), tmp.path()}}) {
        // Declared inside the loop, before the home, so the home is removed first and the variable
        // is restored before the next row.
        EnvOverride scratch("TEST_TMPDIR", value);
        auto home = suite::IsolatedHome::create();
        ASSERT_TRUE(home.ok());
        EXPECT_EQ(fs::path(home.value().path()).parent_path(), parent) << value;
    }
}

TEST(IsolatedHome, MissingTemporaryDirectoryFailsAtOnceNamingThePath) {
    PrivateTmp tmp;
    const std::string missing = (tmp.path() / "missing").string();
    TempDirOverride gone(missing);
    auto home = suite::IsolatedHome::create();
    ASSERT_FALSE(home.ok());
    const auto& error = home.error();
    EXPECT_EQ(error.kind, caserun::platform::ErrorKind::NotFound);
    EXPECT_EQ(error.form, caserun::platform::IoError::Form::Custom);
    // The drawn part of the name is unknown here, so the expected text stops after ".tmp". Quoting
    // goes through debug_quote because a Windows path holds backslashes that the error text
    // escapes.
    std::string prefix = "PathError { path: " + caserun::platform::debug_quote(caserun::platform::join_path(missing, ".tmp"));
    prefix.pop_back();  // the closing quote: the name goes on
    EXPECT_EQ(error.inner.substr(0, prefix.size()), prefix);
#ifdef _WIN32
    const std::string code = "3";  // the path, not the file, is missing
#else
    const std::string code = "2";
#endif
    // The search text begins with the quote that closes the path, so the system error must follow
    // the path directly.
    EXPECT_NE(error.inner.find("\", err: Os { code: " + code + ", kind: NotFound, message: "), std::string::npos)
        << error.inner;
    // The 34 characters end inside "PathError", which shows that the inner error is printed as it
    // stands, without quotes around it.
    EXPECT_EQ(caserun::platform::debug_string(error).substr(0, 34), "Custom { kind: NotFound, error: Pa");
    EXPECT_TRUE(error.inner.ends_with(" } }"));
}

// A name taken (by anything: a file, a folder, a link) draws the next; 65536 taken in a row give
// the collision, with the base directory's path.
TEST(IsolatedHome, ATakenNameDrawsAnotherUntilEveryAttemptIsTaken) {
    PrivateTmp tmp;
    std::ofstream(tmp.path() / ".tmpTAKEN1") << "someone else's";
    fs::create_directory(tmp.path() / ".tmpTAKEN2");
    // The usual names, used once the two taken ones have been tried.
    const caserun::platform::NameSource defaults = suite::home_names();
    int attempts = 0;
    // Attempts count from 1: the first gives a name held by a file, the second one held by a
    // folder, and the third a fresh name, so the home is made with attempts at 3.
    auto home = suite::IsolatedHome::create([&](int attempt) -> caserun::platform::Result<std::string> {
        attempts = attempt;
        if (attempt <= 2) return ".tmpTAKEN" + std::to_string(attempt);
        return defaults(attempt);
    });
    ASSERT_TRUE(home.ok()) << caserun::platform::debug_string(home.error());
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(fs::path(home.value().path()).parent_path(), tmp.path());
    // The file that was in the way is neither overwritten nor removed.
    EXPECT_EQ(test_files::slurp(tmp.path() / ".tmpTAKEN1"), "someone else's");

    attempts = 0;
    auto none = suite::IsolatedHome::create([&](int attempt) -> caserun::platform::Result<std::string> {
        attempts = attempt;
        return std::string(".tmpTAKEN2");
    });
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(attempts, 65536);
    EXPECT_EQ(none.error().kind, caserun::platform::ErrorKind::AlreadyExists);
    // The path reported is the folder searched, not the last name tried.
    EXPECT_EQ(none.error().inner, "PathError { path: " + caserun::platform::debug_quote(tmp.path().string()) +
                                      ", err: Error { kind: AlreadyExists, message: \"too many temporary files exist\" } }");
}

// The names themselves: ".tmp" and six of the 62 characters, never the same twice in a while.
TEST(IsolatedHome, NamesAreTmpAndSixLettersOrDigits) {
    const caserun::platform::NameSource names = suite::home_names();
    std::set<std::string> seen;
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const std::string name = names(attempt).value();
        ASSERT_EQ(name.size(), 10u);
        EXPECT_TRUE(name.starts_with(".tmp"));
        // The search starts at index 4, past ".tmp", because the dot is not among the allowed
        // characters.
        EXPECT_EQ(name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 4),
                  std::string::npos)
            << name;
        seen.insert(name);
    }
    // One repeat in a hundred is tolerated, since the names are drawn at random. With 62^6, about
    // 57 billion, possible names, even one is very unlikely.
    EXPECT_GE(seen.size(), 99u);
}

}  // namespace
