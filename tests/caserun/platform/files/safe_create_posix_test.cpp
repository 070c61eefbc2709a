// Safe creation against what another user plants: links, files and FIFOs at the name, folders
// swapped for links; nothing is followed, opened, blocked on or replaced.
#include "caserun/platform/files/safe_create.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/file_contents.hpp"

namespace {

using test_files::slurp;

bool is_link(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// A shared folder like /tmp (everyone may write, the sticky bit on), with a file of this user's
// beside it that a planted link would aim at.
class Planted : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = "/tmp/safe-create-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);  // the other user must reach the shared folder
        shared_ = root_ + "/shared";
        ASSERT_EQ(::mkdir(shared_.c_str(), 0777), 0);
        ASSERT_EQ(::chmod(shared_.c_str(), 01777), 0);
        victim_ = root_ + "/victim";
        std::ofstream(victim_) << "the user's own file";
    }
    void TearDown() override { (void)std::system(("rm -rf '" + root_ + "'").c_str()); }

    // Runs `plant` in a child process, as the user nobody when this test runs as the superuser
    // (another user, as an attacker would be); true when it succeeded.
    static bool as_another_user(const std::function<bool()>& plant) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(2);
            ::_exit(plant() ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    std::string root_, shared_, victim_;
};

struct Plant {
    const char* what;
    std::function<bool(const std::string& at, const std::string& victim)> make;
};

const Plant kPlants[] = {
    {"a link to the user's file", [](const std::string& at, const std::string& victim) { return ::symlink(victim.c_str(), at.c_str()) == 0; }},
    {"a dangling link", [](const std::string& at, const std::string&) { return ::symlink("/nonexistent/x", at.c_str()) == 0; }},
    {"a plain file", [](const std::string& at, const std::string&) { return static_cast<bool>(std::ofstream(at) << "planted"); }},
    {"a FIFO", [](const std::string& at, const std::string&) { return ::mkfifo(at.c_str(), 0666) == 0; }},
};

TEST_F(Planted, NothingAtTheNameIsOpenedFollowedOrReplaced) {
    // A blocking open of a FIFO would wait here for ever; the alarm turns that into a failure.
    ::alarm(20);
    for (const Plant& plant : kPlants) {
        SCOPED_TRACE(plant.what);
        const std::string at = shared_ + "/r.xml." + std::to_string(::getpid()) + ".tmp";
        struct stat before {};
        ASSERT_TRUE(as_another_user([&] { return plant.make(at, victim_); }));
        ASSERT_EQ(::lstat(at.c_str(), &before), 0);

        auto file = caserun::platform::create_new_file(at);
        ASSERT_FALSE(file.ok());
        EXPECT_EQ(file.error().kind, caserun::platform::ErrorKind::AlreadyExists);
        auto dir = caserun::platform::create_dir(at, caserun::platform::Access::OwnerOnly);
        ASSERT_FALSE(dir.ok());
        EXPECT_EQ(dir.error().kind, caserun::platform::ErrorKind::AlreadyExists);
        auto own = caserun::platform::OwnFolder::create(at);
        ASSERT_FALSE(own.ok());

        struct stat after {};
        ASSERT_EQ(::lstat(at.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(slurp(victim_), "the user's own file");
        struct stat nowhere {};
        EXPECT_NE(::stat("/nonexistent/x", &nowhere), 0);
        ASSERT_EQ(::unlink(at.c_str()), 0);
    }
    ::alarm(0);
}

TEST_F(Planted, AUniqueFileGoesPastWhatWasPlantedAndIsTheUsersAlone) {
    // Every plant at a name of its own; the draw offers them all before a free one.
    std::vector<std::string> offered;
    int i = 0;
    for (const Plant& plant : kPlants) {
        const std::string name = "planted" + std::to_string(i++);
        ASSERT_TRUE(as_another_user([&] { return plant.make(shared_ + "/r.xml." + name + ".tmp", victim_); })) << plant.what;
        offered.push_back(name);
    }
    offered.push_back("free");
    std::size_t next = 0;
    ::alarm(20);
    auto made = caserun::platform::create_unique_file(
        shared_, [&](int) -> caserun::platform::Result<std::string> { return "r.xml." + offered.at(next++) + ".tmp"; },
        caserun::platform::kRandomNameTries, caserun::platform::Access::OwnerOnly);
    ::alarm(0);
    ASSERT_TRUE(made.ok()) << caserun::platform::display_string(made.error());
    EXPECT_EQ(made.value().path, shared_ + "/r.xml.free.tmp");
    struct stat info {};
    ASSERT_EQ(::lstat(made.value().path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_TRUE(is_link(shared_ + "/r.xml.planted0.tmp"));
    EXPECT_EQ(slurp(victim_), "the user's own file");
}

// What the user asked for follows the umask, the folder's entries included; the rest is the
// owner's alone whatever the umask.
TEST_F(Planted, AccessIsOwnerOnlyOrTheUmasksForFilesFoldersAndTheirEntries) {
    using caserun::platform::Access;
    const mode_t old_umask = ::umask(022);
    auto file = caserun::platform::create_new_file(shared_ + "/asked.xml", Access::UserDefault);
    auto secret = caserun::platform::create_new_file(shared_ + "/secret", Access::OwnerOnly);
    auto folder = caserun::platform::OwnFolder::create(shared_ + "/kept", Access::UserDefault);
    auto own = caserun::platform::OwnFolder::create(shared_ + "/own", Access::OwnerOnly);
    ::umask(old_umask);
    ASSERT_TRUE(file.ok() && secret.ok() && folder.ok() && own.ok());
    ASSERT_TRUE(folder.value().create_file("stdout").ok());
    ASSERT_TRUE(folder.value().create_folder("home").ok());
    ASSERT_TRUE(own.value().create_file("stdout").ok());
    ASSERT_TRUE(own.value().create_folder("home").ok());
    const auto mode = [](const std::string& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    };
    EXPECT_EQ(mode(shared_ + "/asked.xml"), 0644u);
    EXPECT_EQ(mode(shared_ + "/secret"), 0600u);
    EXPECT_EQ(mode(shared_ + "/kept"), 0755u);
    EXPECT_EQ(mode(shared_ + "/kept/stdout"), 0644u);
    EXPECT_EQ(mode(shared_ + "/kept/home"), 0755u);
    EXPECT_EQ(mode(shared_ + "/own"), 0700u);
    EXPECT_EQ(mode(shared_ + "/own/stdout"), 0600u);
    EXPECT_EQ(mode(shared_ + "/own/home"), 0700u);
}

TEST_F(Planted, AFolderSwappedForALinkAfterItWasMadeStillGetsItsEntries) {
    const std::string kept = shared_ + "/case";
    auto folder = caserun::platform::OwnFolder::create(kept);
    ASSERT_TRUE(folder.ok()) << caserun::platform::display_string(folder.error());
    struct stat info {};
    ASSERT_EQ(::lstat(kept.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    // What an attacker with write access to the parent does: the folder moved away, a link to
    // a folder of theirs in its place.
    const std::string elsewhere = root_ + "/elsewhere";
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0777), 0);
    ASSERT_EQ(::rename(kept.c_str(), (shared_ + "/moved").c_str()), 0);
    ASSERT_EQ(::symlink(elsewhere.c_str(), kept.c_str()), 0);

    ASSERT_TRUE(folder.value().create_file("stdout").ok());
    ASSERT_TRUE(folder.value().create_folder("home").ok());
    ASSERT_TRUE(folder.value().create_link("link", "/etc/passwd").ok());
    EXPECT_EQ(::access((shared_ + "/moved/stdout").c_str(), F_OK), 0);
    EXPECT_EQ(::access((shared_ + "/moved/home").c_str(), F_OK), 0);
    EXPECT_TRUE(is_link(shared_ + "/moved/link"));
    EXPECT_EQ(::rmdir(elsewhere.c_str()), 0) << "something was made in the link's target";
}

}  // namespace
