// Windows paths, folders and OS error messages.
#include "caserun/platform/files/files.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "caserun/platform/error/io_error.hpp"
#include "caserun/platform/native/win32.hpp"

namespace {

// Removes a tree: "" when everything went, else the entry that stayed and why.
std::string removal_of(const std::string& path) {
    // The result is true when there is an error, the reverse of the ok() results elsewhere, so the
    // empty string stands for success and a failed check prints which entry stayed and why.
    const auto error = caserun::platform::remove_dir_all(path);
    return error ? error->path + ": " + caserun::platform::display_string(error->error) : "";
}

// The refused forms still depend on the process: "C:x" is taken from the current folder of drive
// C, and "\rooted" from the current drive. Only a drive with a root, or a start of two
// backslashes, settles the place.
TEST(Win32Files, AbsolutePathsHaveADriveAndRootOrAreUnc) {
    const std::vector<std::pair<std::string, bool>> table = {
        {"C:\\Users", true}, {"c:/x", true},   {"\\\\server\\share", true}, {"\\\\?\\C:\\x", true},
        {"C:", false},       {"C:x", false},   {"\\rooted", false},         {"relative\\x", false},
        {"", false},
    };
    for (const auto& [path, absolute] : table) EXPECT_EQ(caserun::platform::is_absolute_path(path), absolute) << path;
    EXPECT_EQ(caserun::platform::path_separator(), '\\');
    EXPECT_EQ(caserun::platform::executable_suffix(), ".exe");
    EXPECT_EQ(caserun::platform::join_path("C:\\a", "b"), "C:\\a\\b");
}

TEST(Win32Files, TempDirHasNoTrailingSeparatorAndExeIsTheRunningProgram) {
    const std::string temp = caserun::platform::temp_dir();
    ASSERT_FALSE(temp.empty());
    // The check for emptiness has to come first, since back() on an empty string is undefined.
    EXPECT_NE(temp.back(), '\\');
    auto meta = caserun::platform::metadata(temp);
    ASSERT_TRUE(meta.ok());
    EXPECT_TRUE(meta.value().is_dir);

    auto exe = caserun::platform::current_exe();
    ASSERT_TRUE(exe.ok());
    EXPECT_TRUE(caserun::platform::is_absolute_path(exe.value())) << exe.value();
    EXPECT_TRUE(exe.value().ends_with(".exe")) << exe.value();
    EXPECT_TRUE(caserun::platform::metadata(exe.value()).value().is_file);
}

TEST(Win32Files, TreeRemovalAndErrorsCarryWindowsCodes) {
    // The name is fixed, so a tree left by a run that broke off is removed first; otherwise what
    // it left could upset the checks below.
    const std::string root = caserun::platform::join_path(caserun::platform::temp_dir(), "win32_files_test_tree");
    (void)caserun::platform::remove_dir_all(root);
    // Removal has to cope with an empty folder (c), a file beside it, and a name outside ASCII: C3
    // A9 is é in UTF-8.
    ASSERT_TRUE(caserun::platform::create_dir_all(caserun::platform::join_path(root, "a\\b\\c")).ok());
    ASSERT_TRUE(caserun::platform::write_file(caserun::platform::join_path(root, "a\\b\\file.txt"), "text").ok());
    ASSERT_TRUE(caserun::platform::write_file(caserun::platform::join_path(root, "caf\xC3\xA9.txt"), "").ok());

    auto again = caserun::platform::create_dir(root);
    ASSERT_FALSE(again.ok());
    // 183 is ERROR_ALREADY_EXISTS. The raw Windows code must survive next to the portable kind.
    EXPECT_EQ(again.error().code, 183);
    EXPECT_EQ(again.error().kind, caserun::platform::ErrorKind::AlreadyExists);

    ASSERT_EQ(removal_of(root), "");
    auto gone = caserun::platform::metadata(root);
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error().kind, caserun::platform::ErrorKind::NotFound);
    // Windows says 2 when the last part of a path is missing and 3 when a folder before it is;
    // both have to map to NotFound.
    EXPECT_TRUE(gone.error().code == 2 || gone.error().code == 3);
}

TEST(Win32Files, OsMessagesComeFromTheSystemWithoutTrailingWhiteSpace) {
    // The wording depends on the system's language, so only its shape is checked. System messages
    // normally end in a line break, which must be gone.
    const std::string message = caserun::platform::message_of_os_code(2);
    ASSERT_FALSE(message.empty());
    EXPECT_NE(message.back(), '\n');
    EXPECT_NE(message.back(), ' ');
    EXPECT_EQ(message.find("OS Error"), std::string::npos) << message;

    // No message for the code: the text names the lookup's own error.
    const std::string unknown = caserun::platform::message_of_os_code(0x12345678);
    // 0x12345678 is 305419896 in decimal. The code of the failed lookup that follows is left open.
    EXPECT_TRUE(unknown.starts_with("OS Error 305419896 (FormatMessageW() returned error ")) << unknown;
    EXPECT_TRUE(unknown.ends_with(")")) << unknown;

    const auto error = caserun::platform::IoError::from_os(5);
    // rfind with position 0 can match only at the start, so this is a prefix test; the message
    // after it varies with the language.
    EXPECT_EQ(caserun::platform::debug_string(error).rfind("Os { code: 5, kind: PermissionDenied, message: \"", 0), 0u);
}

// A chain whose path is far longer than the old limit of 260 characters, with read-only entries
// on the way: all of it goes.
TEST(Win32Files, TreeRemovalReachesPastThePathLimitAndReadOnlyEntries) {
    const std::string root = caserun::platform::join_path(caserun::platform::temp_dir(), "win32_files_test_long");
    (void)caserun::platform::remove_dir_all(root);
    std::wstring path = L"\\\\?\\" + caserun::platform::win32::to_wide(root);
    ASSERT_TRUE(::CreateDirectoryW(path.c_str(), nullptr));
    // Each level adds two characters, so 300 levels add 600 to the root's own length.
    for (int i = 0; i < 300; ++i) {
        path += L"\\d";
        ASSERT_TRUE(::CreateDirectoryW(path.c_str(), nullptr)) << i << " " << ::GetLastError();
        // At i == 150 this is the 151st folder. The attribute does not stop entries being made
        // inside it, so the chain goes on, but Windows refuses to delete a folder or file that
        // carries it.
        if (i == 150) ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    const std::wstring bottom = path + L"\\file.txt";
    caserun::platform::win32::Handle file(::CreateFileW(bottom.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_READONLY, nullptr));
    ASSERT_TRUE(file.valid());
    // The file was opened with share mode 0, so it could not be deleted while this handle stayed
    // open.
    file.reset();

    EXPECT_EQ(removal_of(root), "");
    EXPECT_EQ(caserun::platform::metadata(root).error().kind, caserun::platform::ErrorKind::NotFound);
}

}  // namespace
