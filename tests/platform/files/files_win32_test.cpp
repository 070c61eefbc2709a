// Windows paths, folders and OS error messages.
#include "platform/files/files.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/error/io_error.hpp"
#include "platform/native/win32.hpp"

namespace {

// Removes a tree: "" when everything went, else the entry that stayed and why.
std::string removal_of(const std::string& path) {
    const auto error = platform::remove_dir_all(path);
    return error ? error->path + ": " + platform::display_string(error->error) : "";
}

TEST(Win32Files, AbsolutePathsHaveADriveAndRootOrAreUnc) {
    // A path needs both drive and root: "C:x" depends on the current folder of drive C, and
    // "\rooted" on the current drive, so both count as relative.
    const std::vector<std::pair<std::string, bool>> table = {
        {"C:\\Users", true}, {"c:/x", true},   {"\\\\server\\share", true}, {"\\\\?\\C:\\x", true},
        {"C:", false},       {"C:x", false},   {"\\rooted", false},         {"relative\\x", false},
        {"", false},
    };
    for (const auto& [path, absolute] : table) EXPECT_EQ(platform::is_absolute_path(path), absolute) << path;
    EXPECT_EQ(platform::path_separator(), '\\');
    EXPECT_EQ(platform::executable_suffix(), ".exe");
    EXPECT_EQ(platform::join_path("C:\\a", "b"), "C:\\a\\b");
}

TEST(Win32Files, TempDirHasNoTrailingSeparatorAndExeIsTheRunningProgram) {
    const std::string temp = platform::temp_dir();
    // back() below is undefined on an empty string, so this check has to stop the test.
    ASSERT_FALSE(temp.empty());
    EXPECT_NE(temp.back(), '\\');
    auto meta = platform::metadata(temp);
    ASSERT_TRUE(meta.ok());
    EXPECT_TRUE(meta.value().is_dir);

    auto exe = platform::current_exe();
    ASSERT_TRUE(exe.ok());
    EXPECT_TRUE(platform::is_absolute_path(exe.value())) << exe.value();
    EXPECT_TRUE(exe.value().ends_with(".exe")) << exe.value();
    EXPECT_TRUE(platform::metadata(exe.value()).value().is_file);
}

TEST(Win32Files, TreeRemovalAndErrorsCarryWindowsCodes) {
    // The folder name is fixed, so a tree left by an earlier aborted run is removed first; that
    // result is ignored because there is usually nothing to remove.
    const std::string root = platform::join_path(platform::temp_dir(), "win32_files_test_tree");
    (void)platform::remove_dir_all(root);
    ASSERT_TRUE(platform::create_dir_all(platform::join_path(root, "a\\b\\c")).ok());
    ASSERT_TRUE(platform::write_file(platform::join_path(root, "a\\b\\file.txt"), "text").ok());
    // The bytes C3 A9 are one accented letter in UTF-8, so the removal also meets a name outside
    // ASCII.
    ASSERT_TRUE(platform::write_file(platform::join_path(root, "caf\xC3\xA9.txt"), "").ok());

    auto again = platform::create_dir(root);
    ASSERT_FALSE(again.ok());
    // 183 is ERROR_ALREADY_EXISTS.
    EXPECT_EQ(again.error().code, 183);
    EXPECT_EQ(again.error().kind, platform::ErrorKind::AlreadyExists);

    ASSERT_EQ(removal_of(root), "");
    auto gone = platform::metadata(root);
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error().kind, platform::ErrorKind::NotFound);
    // Windows has separate codes for a missing file (2) and a missing path (3); either is
    // accepted, as long as the kind is NotFound.
    EXPECT_TRUE(gone.error().code == 2 || gone.error().code == 3);
}

TEST(Win32Files, OsMessagesComeFromTheSystemWithoutTrailingWhiteSpace) {
    // The wording depends on the system's language, so only the shape of the message is checked.
    const std::string message = platform::message_of_os_code(2);
    ASSERT_FALSE(message.empty());
    EXPECT_NE(message.back(), '\n');
    EXPECT_NE(message.back(), ' ');
    EXPECT_EQ(message.find("OS Error"), std::string::npos) << message;

    // No message for the code: the text names the lookup's own error.
    const std::string unknown = platform::message_of_os_code(0x12345678);
    // 305419896 is 0x12345678 in decimal; the number of the lookup's own error is left open.
    EXPECT_TRUE(unknown.starts_with("OS Error 305419896 (FormatMessageW() returned error ")) << unknown;
    EXPECT_TRUE(unknown.ends_with(")")) << unknown;

    const auto error = platform::IoError::from_os(5);
    EXPECT_EQ(platform::debug_string(error).rfind("Os { code: 5, kind: PermissionDenied, message: \"", 0), 0u);
}

// A chain whose path is far longer than the old limit of 260 characters, with read-only entries
// on the way: all of it goes.
TEST(Win32Files, TreeRemovalReachesPastThePathLimitAndReadOnlyEntries) {
    const std::string root = platform::join_path(platform::temp_dir(), "win32_files_test_long");
    (void)platform::remove_dir_all(root);
    std::wstring path = L"\\\\?\\" + platform::win32::to_wide(root);
    ASSERT_TRUE(::CreateDirectoryW(path.c_str(), nullptr));
    // Each level adds two characters, so 300 levels add 600 to the root's length.
    for (int i = 0; i < 300; ++i) {
        path += L"\\d";
        ASSERT_TRUE(::CreateDirectoryW(path.c_str(), nullptr)) << i << " " << ::GetLastError();
        if (i == 150) ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    const std::wstring bottom = path + L"\\file.txt";
    platform::win32::Handle file(::CreateFileW(bottom.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_READONLY, nullptr));
    ASSERT_TRUE(file.valid());
    // The file was opened with share mode 0, so the removal would fail while this handle is still
    // open.
    file.reset();

    EXPECT_EQ(removal_of(root), "");
    EXPECT_EQ(platform::metadata(root).error().kind, platform::ErrorKind::NotFound);
}

}  // namespace
