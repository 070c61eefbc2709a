// Directories, files and recursive removal on the real file system, the same on every platform.
#include "caserun/platform/files/files.hpp"

#include <gtest/gtest.h>

#include <string>

using caserun::platform::ErrorKind;

namespace {

// A fresh directory under the system's temporary folder, removed with everything in it.
class FilesTest : public testing::Test {
protected:
    // The process id keeps parallel runs apart and the counter keeps the tests of one process
    // apart. create_dir refuses an existing folder, so a test never starts in another's leftovers.
    void SetUp() override {
        static int count = 0;
        root_ = caserun::platform::join_path(caserun::platform::temp_dir(), "platform-files-" + std::to_string(caserun::platform::process_id()) +
                                                              "-" + std::to_string(++count));
        ASSERT_TRUE(caserun::platform::create_dir(root_).ok()) << root_;
    }
    void TearDown() override { (void)caserun::platform::remove_dir_all(root_); }

    // Joins the names one after another with the platform's separator: path("a", "b", "c") is
    // a/b/c below root_ on POSIX, and path() is root_ itself.
    template <class... Names>
    std::string path(const Names&... names) const {
        std::string p = root_;
        ((p = caserun::platform::join_path(p, names)), ...);
        return p;
    }

    std::string root_;
};

TEST_F(FilesTest, CreateDirErrors) {
    ASSERT_TRUE(caserun::platform::create_dir(path("private"), caserun::platform::Access::OwnerOnly).ok());
    // Asking for the same folder with the same access is still an error; accepting what exists is
    // left to create_dir_all.
    const auto again = caserun::platform::create_dir(path("private"), caserun::platform::Access::OwnerOnly);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().kind, ErrorKind::AlreadyExists);

    // create_dir makes one level and does not fill in the missing parent.
    const auto orphan = caserun::platform::create_dir(path("missing", "child"));
    ASSERT_FALSE(orphan.ok());
    EXPECT_EQ(orphan.error().kind, ErrorKind::NotFound);

    // The explicit length of 8 keeps the NUL and what follows it; from the bare literal the string
    // would end at "bad". Passed on as a C string, the path would be cut there too and name
    // another folder.
    const auto nul = caserun::platform::create_dir(std::string("bad\0name", 8));
    ASSERT_FALSE(nul.ok());
    EXPECT_EQ(nul.error().kind, ErrorKind::InvalidInput);
}

TEST_F(FilesTest, CreateDirAllMakesParentsAndAcceptsExisting) {
    const std::string deep = path("a", "b", "c");
    ASSERT_TRUE(caserun::platform::create_dir_all(deep).ok());
    EXPECT_TRUE(caserun::platform::metadata(deep).value().is_dir);
    EXPECT_TRUE(caserun::platform::create_dir_all(deep).ok());
    // A trailing separator must not count as one more, empty folder to make.
    EXPECT_TRUE(caserun::platform::create_dir_all(deep + caserun::platform::path_separator()).ok());

    ASSERT_TRUE(caserun::platform::write_file(path("file"), "x").ok());
    // Here the file stands where a parent is needed; the last check of this test has it in the
    // place of the final folder. Only an existing folder is accepted, not just an existing name.
    const auto over_file = caserun::platform::create_dir_all(path("file", "sub"));
    ASSERT_FALSE(over_file.ok());
#ifdef _WIN32
    // Windows says only that the path is not there; creating the file's name as a folder then
    // finds the file.
    EXPECT_EQ(over_file.error().kind, ErrorKind::AlreadyExists);
#else
    EXPECT_EQ(over_file.error().kind, ErrorKind::NotADirectory);
#endif
    EXPECT_FALSE(caserun::platform::create_dir_all(path("file")).ok());
}

// Folders below the root are made as create_dir_all would, but the root must be there already. The
// same call is made before and after the root is removed, so only its absence explains the
// different result.
TEST_F(FilesTest, CreateDirAllBelowNeverMakesItsRoot) {
    ASSERT_TRUE(caserun::platform::create_dir(path("home")).ok());
    const std::string deep = path("home", "a", "b");
    ASSERT_TRUE(caserun::platform::create_dir_all_below(path("home"), deep).ok());
    EXPECT_TRUE(caserun::platform::metadata(deep).value().is_dir);
    EXPECT_TRUE(caserun::platform::create_dir_all_below(path("home"), deep).ok());

    // A root removed meanwhile stays removed.
    ASSERT_FALSE(caserun::platform::remove_dir_all(path("home")));
    // remove_dir_all returns an error or nothing, so the ASSERT_FALSE above means that the removal
    // worked.
    const auto gone = caserun::platform::create_dir_all_below(path("home"), deep);
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error().kind, ErrorKind::NotFound);
    // The failed call must not have made the root on its way to a and b either.
    EXPECT_FALSE(caserun::platform::metadata(path("home")).ok());
}

TEST_F(FilesTest, WriteTruncatesAndReadsBack) {
    // The length of 11 counts the leading NUL. NUL, 0xFF and \r\n would show a read that stops
    // early or a translation of text or line ends.
    const std::string bytes("\x00\xFF{\"a\":1}\r\n", 11);
    // 27 bytes first, then 11: without truncation the old tail would follow the new bytes.
    ASSERT_TRUE(caserun::platform::write_file(path("f"), "a much longer first content").ok());
    ASSERT_TRUE(caserun::platform::write_file(path("f"), bytes).ok());
    EXPECT_EQ(caserun::platform::read_file(path("f")).value(), bytes);
    ASSERT_TRUE(caserun::platform::write_file(path("empty"), "").ok());
    EXPECT_EQ(caserun::platform::read_file(path("empty")).value(), "");

    const auto meta = caserun::platform::metadata(path("f"));
    ASSERT_TRUE(meta.ok());
    EXPECT_TRUE(meta.value().is_file);
    EXPECT_FALSE(meta.value().is_dir);
    EXPECT_EQ(caserun::platform::metadata(path("none")).error().kind, ErrorKind::NotFound);
    EXPECT_EQ(caserun::platform::read_file(path("none")).error().kind, ErrorKind::NotFound);
}

TEST_F(FilesTest, RenameReplacesTheTargetAndRemoveTakesOneFile) {
    ASSERT_TRUE(caserun::platform::write_file(path("new.tmp"), "new").ok());
    ASSERT_TRUE(caserun::platform::write_file(path("report"), "old").ok());
    ASSERT_TRUE(caserun::platform::rename_file(path("new.tmp"), path("report")).ok());
    EXPECT_EQ(caserun::platform::read_file(path("report")).value(), "new");
    EXPECT_EQ(caserun::platform::metadata(path("new.tmp")).error().kind, ErrorKind::NotFound);
    // The source went with the first rename, so this one fails, and it must leave report in place
    // for the removal below.
    EXPECT_EQ(caserun::platform::rename_file(path("new.tmp"), path("report")).error().kind, ErrorKind::NotFound);

    ASSERT_TRUE(caserun::platform::remove_file(path("report")).ok());
    EXPECT_EQ(caserun::platform::metadata(path("report")).error().kind, ErrorKind::NotFound);
    EXPECT_EQ(caserun::platform::remove_file(path("report")).error().kind, ErrorKind::NotFound);
}

// A folder put in place under a name that must be free: nothing that stands there is replaced,
// an empty folder included, which a plain rename would take.
TEST_F(FilesTest, RenameDirNewNeverReplacesAndRemoveEmptyDirTakesOnlyAnEmptyOne) {
    ASSERT_TRUE(caserun::platform::create_dir(path("record.tmp")).ok());
    ASSERT_TRUE(caserun::platform::write_file(path("record.tmp", "stdout"), "out").ok());
    ASSERT_TRUE(caserun::platform::create_dir(path("empty")).ok());
    ASSERT_TRUE(caserun::platform::write_file(path("file"), "x").ok());
    // Both refusals must also leave record.tmp where it is, as the rename to a free name below
    // uses it again.
    for (const char* taken : {"empty", "file"}) {
        EXPECT_EQ(caserun::platform::rename_dir_new(path("record.tmp"), path(taken)).error().kind,
                  ErrorKind::AlreadyExists)
            << taken;
    }
    EXPECT_TRUE(caserun::platform::metadata(path("empty")).value().is_dir);
    EXPECT_EQ(caserun::platform::read_file(path("file")).value(), "x");

    // The folder moves with its content, and the old name is gone.
    ASSERT_TRUE(caserun::platform::rename_dir_new(path("record.tmp"), path("record")).ok());
    EXPECT_EQ(caserun::platform::read_file(path("record", "stdout")).value(), "out");
    EXPECT_EQ(caserun::platform::metadata(path("record.tmp")).error().kind, ErrorKind::NotFound);
    // A rename without a source must not leave an empty folder under the new name.
    EXPECT_EQ(caserun::platform::rename_dir_new(path("record.tmp"), path("again")).error().kind, ErrorKind::NotFound);
    EXPECT_EQ(caserun::platform::metadata(path("again")).error().kind, ErrorKind::NotFound);

    // The refusal comes before anything is deleted: stdout can still be read afterwards.
    EXPECT_EQ(caserun::platform::remove_empty_dir(path("record")).error().kind, ErrorKind::DirectoryNotEmpty);
    EXPECT_EQ(caserun::platform::read_file(path("record", "stdout")).value(), "out");
    // This folder is still there because the refused rename above did not take its place.
    ASSERT_TRUE(caserun::platform::remove_empty_dir(path("empty")).ok());
    EXPECT_EQ(caserun::platform::metadata(path("empty")).error().kind, ErrorKind::NotFound);
}

TEST_F(FilesTest, RemovingAMissingTreeIsNotFound) {
    // The result holds a value only when something went wrong. It carries the path as well as the
    // error, here the tree's own path, since there was no entry below it to name.
    const auto missing = caserun::platform::remove_dir_all(path("missing"));
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->path, path("missing"));
    EXPECT_EQ(missing->error.kind, ErrorKind::NotFound);
}

}  // namespace
