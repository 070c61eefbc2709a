// Safe creation on every platform: drawn names, the retry on a clash, exclusive files and folders.
#include "caserun/platform/files/safe_create.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/file_contents.hpp"

namespace {

namespace fs = std::filesystem;
using test_files::slurp;
constexpr auto kOwnerOnly = caserun::platform::Access::OwnerOnly;

// Gives each test a new folder with a drawn name, so tests running side by side cannot meet. The
// folder is made by create_unique_dir, itself under test here, so a fault there fails every test
// of this fixture in SetUp.
class SafeCreate : public testing::Test {
protected:
    void SetUp() override {
        auto made = caserun::platform::create_unique_dir(fs::temp_directory_path().string(),
                                                         caserun::platform::random_names("safe-create-", ""),
                                                         caserun::platform::kRandomNameTries, kOwnerOnly);
        ASSERT_TRUE(made.ok()) << caserun::platform::display_string(made.error());
        // Only the path is kept. The folder object ends with SetUp, and the tests rely on the
        // folder itself staying on disk until TearDown.
        root_ = made.value().path();
    }
    void TearDown() override { fs::remove_all(root_); }
    std::string at(const std::string& name) const { return (fs::path(root_) / name).string(); }

    std::string root_;
};

// Names from a list, then the list's last one again and again; counts the attempts.
caserun::platform::NameSource names(std::vector<std::string> list, int* drawn) {
    // The list must hold at least one name, and the counter must be 0 before the first draw and
    // outlive the source, which keeps only a pointer to it.
    return [list, drawn](int attempt) -> caserun::platform::Result<std::string> {
        // Checks the caller too: attempts have to be numbered from 1 without gaps.
        EXPECT_EQ(attempt, ++*drawn);
        // With three names, attempt 1 takes index 0 and attempt 3 index 2; attempt 5 is held at
        // index 2 as well.
        return list[std::min(static_cast<std::size_t>(attempt - 1), list.size() - 1)];
    };
}

// Twelve characters out of 62 give about 3.2e21 names, so a repeat within 200 even draws would
// point to a broken random source, not to bad luck.
TEST(RandomNames, PrefixTwelveCharactersOfTheAlphabetSuffixAndNeverTheSame) {
    const caserun::platform::NameSource draw = caserun::platform::random_names("p.", ".tmp");
    std::set<std::string> seen;
    for (int i = 1; i <= 200; ++i) {
        auto name = draw(i);
        ASSERT_TRUE(name.ok());
        ASSERT_EQ(name.value().size(), 2 + 12 + 4u);
        EXPECT_TRUE(name.value().starts_with("p.") && name.value().ends_with(".tmp")) << name.value();
        // Skips the two characters of the prefix and looks at the twelve drawn ones; npos means
        // that none lies outside the alphabet.
        EXPECT_EQ(name.value().substr(2, 12).find_first_not_of(
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
                  std::string::npos)
            << name.value();
        seen.insert(name.value());
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST_F(SafeCreate, AUniqueFileIsNewWritableAndNamedPrefixDrawnSuffix) {
    auto made = caserun::platform::create_unique_file(root_, caserun::platform::random_names("r.xml.", ".tmp"),
                                                      caserun::platform::kRandomNameTries, kOwnerOnly);
    ASSERT_TRUE(made.ok()) << caserun::platform::display_string(made.error());
    const std::string name = fs::path(made.value().path).filename().string();
    EXPECT_TRUE(name.starts_with("r.xml.") && name.ends_with(".tmp") && name.size() == 6 + 12 + 4) << name;
    EXPECT_EQ(fs::path(made.value().path).parent_path(), fs::path(root_));
    ASSERT_TRUE(made.value().file.write_all("<x/>").ok());
    // Assigning an empty OutputFile lets go of the open one, so the contents are read back only
    // after the writer is finished. The path stays usable because it is held beside the file.
    made.value().file = caserun::platform::OutputFile();
    EXPECT_EQ(slurp(made.value().path), "<x/>");
}

TEST_F(SafeCreate, ATakenNameIsLeftAloneAndAnotherDrawn) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the name is tried.
    std::ofstream(at("p.taken.tmp")) << "someone else's";
    fs::create_directory(at("p.folder.tmp"));
    int drawn = 0;
    // A file and a folder at the name must both count as a clash. The first two draws are taken
    // and the third is free, hence three attempts.
    auto made = caserun::platform::create_unique_file(root_, names({"p.taken.tmp", "p.folder.tmp", "p.free.tmp"}, &drawn),
                                                      8, kOwnerOnly);
    ASSERT_TRUE(made.ok()) << caserun::platform::display_string(made.error());
    EXPECT_EQ(made.value().path, at("p.free.tmp"));
    EXPECT_EQ(drawn, 3);
    EXPECT_EQ(slurp(at("p.taken.tmp")), "someone else's");

    // The name source compares each attempt with this counter, so it has to start from 0 again for
    // a second search.
    drawn = 0;
    auto dir = caserun::platform::create_unique_dir(root_, names({"p.taken.tmp", "p.fresh.tmp"}, &drawn), 8, kOwnerOnly);
    ASSERT_TRUE(dir.ok()) << caserun::platform::display_string(dir.error());
    EXPECT_EQ(dir.value().path(), at("p.fresh.tmp"));
    EXPECT_TRUE(fs::is_directory(dir.value().path()));
}

TEST_F(SafeCreate, NameAfterNameTakenGivesUpNamingTheFolder) {
    std::ofstream(at("p.taken")) << "x";
    int drawn = 0;
    // The list has one name, so all eight attempts get "p.taken" and the limit alone ends the
    // search.
    auto made = caserun::platform::create_unique_file(root_, names({"p.taken"}, &drawn), 8, kOwnerOnly);
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(drawn, 8);
    EXPECT_EQ(made.error().kind, caserun::platform::ErrorKind::AlreadyExists);
    // Callers can still branch on AlreadyExists, while the text gives the folder and the number of
    // tries instead of one clashing path.
    EXPECT_EQ(caserun::platform::display_string(made.error()),
              "no new file could be made in " + root_ + ": 8 names in a row were taken");

    // A limit of 3 instead of 8 shows that the number in the message follows the caller's limit,
    // and that the text says folder here, not file.
    drawn = 0;
    auto dir = caserun::platform::create_unique_dir(root_, names({"p.taken"}, &drawn), 3, kOwnerOnly);
    ASSERT_FALSE(dir.ok());
    EXPECT_EQ(drawn, 3);
    EXPECT_EQ(caserun::platform::display_string(dir.error()),
              "no new folder could be made in " + root_ + ": 3 names in a row were taken");

    // A name source's own error ends the search at once.
    auto refused = caserun::platform::create_unique_dir(
        root_, [](int) -> caserun::platform::Result<std::string> {
            return caserun::platform::IoError::with_message(caserun::platform::ErrorKind::Other, "no names");
        },
        8, kOwnerOnly);
    ASSERT_FALSE(refused.ok());
    // Seven tries were left, yet the source's own text comes through unchanged and not the message
    // about taken names.
    EXPECT_EQ(caserun::platform::display_string(refused.error()), "no names");
}

TEST_F(SafeCreate, AnExistingEntryIsNeverOpenedOrReplaced) {
    std::ofstream(at("file")) << "kept";
    fs::create_directory(at("dir"));
    // Covers all four pairs: a new file over a file and over a folder, and a new folder over a
    // file and over a folder. Each has to report AlreadyExists.
    for (const char* name : {"file", "dir"}) {
        auto file = caserun::platform::create_new_file(at(name));
        ASSERT_FALSE(file.ok()) << name;
        EXPECT_EQ(file.error().kind, caserun::platform::ErrorKind::AlreadyExists) << name;
        auto dir = caserun::platform::create_dir(at(name), kOwnerOnly);
        ASSERT_FALSE(dir.ok()) << name;
        EXPECT_EQ(dir.error().kind, caserun::platform::ErrorKind::AlreadyExists) << name;
    }
    // Opening with truncation would have emptied the file even if the call had then failed.
    EXPECT_EQ(slurp(at("file")), "kept");
}

TEST_F(SafeCreate, AnOwnFolderMakesItsEntriesOnceAndOnlyInside) {
    auto folder = caserun::platform::OwnFolder::create(at("kept"));
    ASSERT_TRUE(folder.ok()) << caserun::platform::display_string(folder.error());
    EXPECT_EQ(folder.value().path(), at("kept"));
    auto file = folder.value().create_file("stdout");
    ASSERT_TRUE(file.ok());
    ASSERT_TRUE(file.value().write_all("out").ok());
    file = caserun::platform::OutputFile();
    EXPECT_EQ(slurp(at("kept/stdout")), "out");
    // A second request for the same entry is refused, even though this same folder object made the
    // first.
    EXPECT_EQ(folder.value().create_file("stdout").error().kind, caserun::platform::ErrorKind::AlreadyExists);

    auto sub = folder.value().create_folder("home");
    ASSERT_TRUE(sub.ok());
    EXPECT_TRUE(fs::is_directory(at("kept/home")));
    // The expected path is built part by part because the strings are compared exactly: on Windows
    // at("kept/home") would keep its forward slash.
    EXPECT_EQ(sub.value().path(), (fs::path(root_) / "kept" / "home").string());
    EXPECT_EQ(folder.value().create_folder("home").error().kind, caserun::platform::ErrorKind::AlreadyExists);

    // An entry name must be a single plain component. InvalidInput shows that the name itself was
    // judged: "." and ".." exist, so asking the system to make them would have ended in a
    // different error.
    for (const char* bad : {"", ".", "..", "a/b"}) {
        EXPECT_EQ(folder.value().create_file(bad).error().kind, caserun::platform::ErrorKind::InvalidInput) << bad;
        EXPECT_EQ(folder.value().create_folder(bad).error().kind, caserun::platform::ErrorKind::InvalidInput) << bad;
    }
    // An existing folder is not taken over, not even one made through the same class moments
    // before.
    EXPECT_EQ(caserun::platform::OwnFolder::create(at("kept")).error().kind, caserun::platform::ErrorKind::AlreadyExists);
}

// A folder filled through a gate: once the gate is closed (its removal has begun), no entry is
// made in it, nor in a folder made inside it before; what was made before stays for the removal.
TEST_F(SafeCreate, AClosedGateRefusesEveryEntryInsideAtAnyDepth) {
    auto folder = caserun::platform::OwnFolder::create(at("kept"));
    ASSERT_TRUE(folder.ok());
    auto gate = std::make_shared<caserun::platform::EntryGate>();
    // The gate must be in place before "home" is made. The test never hands it to the subfolder,
    // so the refusals below prove that a folder passes its gate on to those made in it.
    folder.value().admit_through(gate);
    auto sub = folder.value().create_folder("home");
    ASSERT_TRUE(sub.ok());
    ASSERT_TRUE(sub.value().create_file("made").ok());

    gate->close();
    // The outer and the inner folder are tried alike with all three kinds of entry, as each kind
    // has to ask the gate.
    for (const caserun::platform::OwnFolder* in : {&folder.value(), &sub.value()}) {
        const auto file = in->create_file("late");
        ASSERT_FALSE(file.ok());
        EXPECT_EQ(file.error().kind, caserun::platform::ErrorKind::Interrupted);
        EXPECT_EQ(caserun::platform::display_string(file.error()), "the folder is being removed");
        EXPECT_EQ(in->create_folder("late").error().kind, caserun::platform::ErrorKind::Interrupted);
        EXPECT_EQ(in->create_link("late", "target").error().kind, caserun::platform::ErrorKind::Interrupted);
    }
    // Comparing the whole set shows both that no "late" appeared and that closing the gate removed
    // nothing made earlier.
    EXPECT_EQ(test_files::names_in(at("kept")), std::set<std::string>{"home"});
    EXPECT_EQ(test_files::names_in(at("kept/home")), std::set<std::string>{"made"});
}

}  // namespace
