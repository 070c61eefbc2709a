// POSIX paths, modes, links, descriptors and the temporary folder on the real file system.
#include "caserun/platform/files/files.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "caserun/platform/system/environment.hpp"
#include "caserun/platform/system/thread.hpp"
#include "tests/support/descriptor_limit.hpp"

using caserun::platform::ErrorKind;
using platform_test::DescriptorLimit;

namespace {

// A fresh directory under the system's temporary folder, removed with everything in it.
class FilesTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = "/tmp/platform-files-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override { (void)std::system(("rm -rf '" + root_ + "'").c_str()); }

    std::string path(const std::string& name) const { return root_ + "/" + name; }
    static bool exists(const std::string& p) {
        struct stat info {};
        return ::lstat(p.c_str(), &info) == 0;
    }

    std::string root_;
};

// Removes a tree: "" when everything went, else the entry that stayed and why.
std::string removal_of(const std::string& path) {
    const auto error = caserun::platform::remove_dir_all(path);
    return error ? error->path + ": " + caserun::platform::display_string(error->error) : "";
}

// The stack a case thread gets unless CASERUN_MIN_STACK says otherwise.
constexpr std::size_t kCaseStack = 2 * 1024 * 1024;

// Makes the folder dir with a chain of `depth` folders named "d" below it and a file at the
// bottom. Built through descriptors, as its path soon exceeds what one path may hold.
void make_chain(const std::string& dir, int depth) {
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(::mkdirat(fd, "d", 0700), 0) << i;
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0) << i;
        fd = next;
    }
    const int file = ::openat(fd, "bottom", O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(file, 0);
    ::close(file);
    ::close(fd);
}

// Runs body in a child process as an ordinary user: the superuser, who may change any folder,
// drops to nobody first and hands dir over to it. The child's exit status: body's verdict.
int as_ordinary_user(const std::string& dir, const std::function<bool()>& body) {
    const bool root = ::geteuid() == 0;
    if (root && ::chown(dir.c_str(), 65534, 65534) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(PathHelpers, JoinSplitAndAbsolute) {
    EXPECT_EQ(caserun::platform::path_separator(), '/');
    EXPECT_EQ(caserun::platform::executable_suffix(), "");
    EXPECT_EQ(caserun::platform::join_path("/tmp", "a"), "/tmp/a");
    EXPECT_EQ(caserun::platform::join_path("/tmp/", "a"), "/tmp/a");
    EXPECT_EQ(caserun::platform::join_path("/", "a"), "/a");
    EXPECT_EQ(caserun::platform::join_path("", "a"), "a");
    EXPECT_EQ(caserun::platform::join_path("dir with blank", "b c"), "dir with blank/b c");

    struct Split {
        std::string path, parent, name;
    };
    const std::vector<Split> cases = {
        {"/usr/bin/vorn", "/usr/bin", "vorn"},
        {"/usr/bin/", "/usr", "bin"},
        {"/usr", "/", "usr"},
        {"/", "", ""},
        {"vorn", "", "vorn"},
        {"deps/vorn", "deps", "vorn"},
        {"/a//b", "/a", "b"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(caserun::platform::parent_path(c.path), c.parent) << c.path;
        EXPECT_EQ(caserun::platform::file_name(c.path), c.name) << c.path;
    }

    EXPECT_TRUE(caserun::platform::is_absolute_path("/tmp"));
    EXPECT_FALSE(caserun::platform::is_absolute_path("tmp"));
    EXPECT_FALSE(caserun::platform::is_absolute_path(""));
}

TEST(TempDir, FollowsTmpdir) {
    const std::optional<std::string> saved = caserun::platform::get_env("TMPDIR");
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
        {std::nullopt, "/tmp"}, {"", "/tmp"}, {"/var/tmp", "/var/tmp"}, {"/var/tmp/", "/var/tmp"}, {"rel", "rel"}};
    for (const auto& [value, expected] : cases) {
        if (value) {
            ASSERT_TRUE(caserun::platform::set_env("TMPDIR", *value).ok());
        } else {
            ASSERT_TRUE(caserun::platform::remove_env("TMPDIR").ok());
        }
        EXPECT_EQ(caserun::platform::temp_dir(), expected);
    }
    if (saved) {
        ASSERT_TRUE(caserun::platform::set_env("TMPDIR", *saved).ok());
    } else {
        ASSERT_TRUE(caserun::platform::remove_env("TMPDIR").ok());
    }
}

TEST(ProcessPaths, CurrentExeAndDir) {
    const auto exe = caserun::platform::current_exe();
    ASSERT_TRUE(exe.ok());
    EXPECT_TRUE(caserun::platform::is_absolute_path(exe.value()));
    EXPECT_EQ(caserun::platform::file_name(exe.value()), "platform_files_posix_test");
    const auto dir = caserun::platform::current_dir();
    ASSERT_TRUE(dir.ok());
    EXPECT_TRUE(caserun::platform::is_absolute_path(dir.value()));
    EXPECT_EQ(caserun::platform::process_id(), static_cast<std::uint32_t>(::getpid()));
}

// Owner-only is 0700 whatever the umask; the user's default is 0777 less the umask.
TEST_F(FilesTest, DirectoryAccessIsOwnerOnlyOrTheUmasks) {
    const mode_t old_umask = ::umask(027);
    const bool made = caserun::platform::create_dir(path("private"), caserun::platform::Access::OwnerOnly).ok() &&
                      caserun::platform::create_dir(path("shared"), caserun::platform::Access::UserDefault).ok();
    ::umask(old_umask);
    ASSERT_TRUE(made);
    struct stat info {};
    ASSERT_EQ(::stat(path("private").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(path("shared").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0750u);
}

TEST_F(FilesTest, OutputFileIsCloseOnExecAndReportsFullDisk) {
    auto file = caserun::platform::OutputFile::create(path("log"));
    ASSERT_TRUE(file.ok());
    // Find the descriptor the file holds and check it would not leak into a child.
    bool found = false;
    for (int fd = 3; fd < 1024; ++fd) {
        char target[4096];
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
        if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == path("log")) {
            found = true;
            EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        }
    }
    EXPECT_TRUE(found);
    ASSERT_TRUE(file.value().write_all("line\n").ok());
    EXPECT_EQ(caserun::platform::read_file(path("log")).value(), "line\n");

    auto full = caserun::platform::OutputFile::create("/dev/full");
    ASSERT_TRUE(full.ok());
    const auto written = full.value().write_all("x");
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().kind, ErrorKind::StorageFull);
    EXPECT_EQ(written.error().form, caserun::platform::IoError::Form::Os);
}

TEST_F(FilesTest, RemoveDirAllKeepsLinkTargetsOutsideTheTree) {
    ASSERT_TRUE(caserun::platform::create_dir_all(path("outside/keep")).ok());
    ASSERT_TRUE(caserun::platform::write_file(path("outside/keep/precious"), "data").ok());
    ASSERT_TRUE(caserun::platform::write_file(path("outside/file"), "data").ok());

    const std::string tree = path("tree");
    ASSERT_TRUE(caserun::platform::create_dir_all(tree + "/a/b/c").ok());
    ASSERT_TRUE(caserun::platform::write_file(tree + "/a/b/c/deep", "1").ok());
    ASSERT_TRUE(caserun::platform::write_file(tree + "/top", "2").ok());
    ASSERT_TRUE(caserun::platform::create_dir(tree + "/empty").ok());
    ASSERT_EQ(::symlink(path("outside").c_str(), (tree + "/a/dirlink").c_str()), 0);
    ASSERT_EQ(::symlink(path("outside/file").c_str(), (tree + "/filelink").c_str()), 0);
    ASSERT_EQ(::symlink(path("nowhere").c_str(), (tree + "/dangling").c_str()), 0);
    ASSERT_EQ(::mkfifo((tree + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(::chmod((tree + "/a/b").c_str(), 0500), 0);

    ASSERT_EQ(removal_of(tree), "");
    EXPECT_FALSE(exists(tree));
    EXPECT_EQ(caserun::platform::read_file(path("outside/keep/precious")).value(), "data");
    EXPECT_EQ(caserun::platform::read_file(path("outside/file")).value(), "data");
}

TEST_F(FilesTest, RemoveDirAllOnLinkRemovesOnlyTheLink) {
    ASSERT_TRUE(caserun::platform::create_dir(path("target")).ok());
    ASSERT_TRUE(caserun::platform::write_file(path("target/kept"), "k").ok());
    for (const std::string& spelling : {path("link"), path("link") + "/", path("link") + "//"}) {
        ASSERT_EQ(::symlink(path("target").c_str(), path("link").c_str()), 0);
        ASSERT_EQ(removal_of(spelling), "") << spelling;
        EXPECT_FALSE(exists(path("link"))) << spelling;
        EXPECT_TRUE(exists(path("target/kept"))) << spelling;
    }
}

// A tool can leave any depth behind: the walk keeps its way on the heap, not on the stack.
TEST_F(FilesTest, RemoveDirAllRemovesADeepChainOnACaseThreadStack) {
    make_chain(root_ + "/tree", 6000);
    std::string removal = "not run";
    auto thread = caserun::platform::spawn_thread("remover", kCaseStack, [&] { removal = removal_of(path("tree")); });
    ASSERT_TRUE(thread.ok());
    thread.value().join();
    EXPECT_EQ(removal, "");
    EXPECT_FALSE(exists(path("tree")));
}

TEST_F(FilesTest, RemoveDirAllNeedsTwoDescriptorsAtAnyDepth) {
    make_chain(root_ + "/tree", 300);
    ASSERT_TRUE(caserun::platform::create_dir_all(path("tree/wide/a/b")).ok());
    ASSERT_TRUE(caserun::platform::create_dir_all(path("tree/wide/c/d")).ok());
    {
        const DescriptorLimit limit(2);
        EXPECT_EQ(removal_of(path("tree")), "");
    }
    EXPECT_FALSE(exists(path("tree")));
}

// The tree is the remover's own: folders its owner may not change are opened up first, as an
// ordinary user would find them after a tool ran `chmod 500` or `chmod 000`.
TEST_F(FilesTest, RemoveDirAllEmptiesFoldersItsOwnerMayNotChange) {
    ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
    const std::string tree = path("tree");
    const int status = as_ordinary_user(root_, [&] {
        for (const char* dir : {"", "/read_only", "/read_only/inner", "/closed", "/no_search"}) {
            if (::mkdir((tree + dir).c_str(), 0700) != 0) return false;
        }
        for (const char* file : {"/read_only/f", "/read_only/inner/g", "/closed/h", "/no_search/i", "/top"}) {
            if (!caserun::platform::write_file(tree + file, "x").ok()) return false;
        }
        const std::pair<const char*, mode_t> modes[] = {
            {"/read_only/inner", 0500}, {"/read_only", 0500}, {"/closed", 0}, {"/no_search", 0600}, {"", 0500}};
        for (const auto& [dir, mode] : modes) {
            if (::chmod((tree + dir).c_str(), mode) != 0) return false;
        }
        return removal_of(tree).empty() && !exists(tree);
    });
    EXPECT_EQ(status, 0);
}

// A marker file is made, or a regular file cut; nothing else is followed, cut or waited for.
TEST_F(FilesTest, CreateMarkerFileCutsOnlyARegularFileAndNeverWaits) {
    ASSERT_TRUE(caserun::platform::write_file(path("full"), "old").ok());
    ASSERT_TRUE(caserun::platform::write_file(path("target"), "keep").ok());
    ASSERT_EQ(::symlink(path("target").c_str(), path("link").c_str()), 0);
    ASSERT_EQ(::symlink(path("nowhere").c_str(), path("dangling").c_str()), 0);
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(path("read_fifo").c_str(), 0600), 0);
    const int reader = ::open(path("read_fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {path("new"), ""},
        {path("full"), ""},
        {path("link"), "a symbolic link, which is not followed"},
        {path("dangling"), "a symbolic link, which is not followed"},
        {path("fifo"), "a FIFO that no process reads: opening it would wait until one does"},
        {path("read_fifo"), "not a regular file"},
        {"/dev/null", "not a regular file"},
    };
    for (const auto& [file, error] : cases) {
        const auto made = caserun::platform::create_marker_file(file);
        EXPECT_EQ(made ? "" : caserun::platform::display_string(made.error()), error) << file;
    }
    ::close(reader);
    EXPECT_EQ(caserun::platform::read_file(path("new")).value(), "");
    EXPECT_EQ(caserun::platform::read_file(path("full")).value(), "");
    EXPECT_EQ(caserun::platform::read_file(path("target")).value(), "keep");
    EXPECT_FALSE(exists(path("nowhere")));
}

// A mount left in a tree (a tool running as the superuser may bind a folder into its home) is a
// door to files outside it: removal never goes through it, whatever is mounted, and names it.
// Unmounts what is still mounted at the point when the object ends, however the test goes.
struct Unmount {
    std::string point;
    ~Unmount() { ::umount2(point.c_str(), MNT_DETACH); }
};

TEST_F(FilesTest, RemoveDirAllNeverCrossesIntoAMountedFileSystem) {
    struct Mounted {
        std::string what;
        std::string point;  // below the tree; "" is the tree itself
        bool bind;          // a folder of the same file system, else a file system of its own
    };
    const std::vector<Mounted> cases = {
        {"a folder of the same file system, bound in", "/a/bound", true},
        {"a file system of its own", "/a/tmpfs", false},
        {"a folder bound over the tree itself", "", true},
    };
    for (const auto& c : cases) {
        const std::string tree = path("tree");
        const std::string outside = path("outside");
        const std::string point = tree + c.point;
        ASSERT_TRUE(caserun::platform::create_dir_all(tree + "/a").ok());
        ASSERT_TRUE(caserun::platform::create_dir_all(point).ok());
        ASSERT_TRUE(caserun::platform::write_file(tree + "/top", "t").ok());
        ASSERT_TRUE(caserun::platform::create_dir_all(outside + "/sub").ok());
        const int mounted = c.bind ? ::mount(outside.c_str(), point.c_str(), nullptr, MS_BIND, nullptr)
                                   : ::mount("tmpfs", point.c_str(), "tmpfs", 0, "size=64k");
        if (mounted != 0 && (errno == EPERM || errno == EACCES)) GTEST_SKIP() << "this process may not mount";
        ASSERT_EQ(mounted, 0) << c.what << ": " << std::strerror(errno);
        const Unmount unmount{point};
        const std::string inside = c.bind ? outside : point;
        ASSERT_TRUE(caserun::platform::create_dir_all(inside + "/sub").ok());
        ASSERT_TRUE(caserun::platform::write_file(inside + "/precious", "p").ok());
        ASSERT_TRUE(caserun::platform::write_file(inside + "/sub/deep", "d").ok()) << c.what;
        ASSERT_EQ(::chmod((inside + "/sub").c_str(), 0500), 0);

        EXPECT_EQ(removal_of(tree), point + ": a mount point: removal does not cross into another file system")
            << c.what;
        EXPECT_TRUE(exists(point + "/precious")) << c.what;
        EXPECT_TRUE(exists(point + "/sub/deep")) << c.what;
        struct stat info {};
        ASSERT_EQ(::stat((point + "/sub").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0500u) << c.what << ": its modes are left as they were";
        if (!c.point.empty()) {
            EXPECT_FALSE(exists(tree + "/top")) << c.what << ": the rest of the tree goes";
        }

        ASSERT_EQ(::umount2(point.c_str(), MNT_DETACH), 0);
        EXPECT_EQ(removal_of(tree), "") << c.what;
        (void)std::system(("chmod -R u+w '" + outside + "' && rm -rf '" + outside + "'").c_str());
    }
}

// What cannot be removed is named, and stops nothing else from going.
TEST_F(FilesTest, RemoveDirAllNamesTheEntryThatStayed) {
    const std::string tree = path("tree");
    ASSERT_TRUE(caserun::platform::create_dir_all(tree + "/sub").ok());
    for (const char* file : {"/a", "/b", "/sub/c"}) ASSERT_TRUE(caserun::platform::write_file(tree + file, "x").ok());
    {
        // One descriptor lets the top be read, but no folder inside it be opened.
        const DescriptorLimit limit(1);
        EXPECT_EQ(removal_of(tree), tree + "/sub: Too many open files (os error 24)");
    }
    EXPECT_FALSE(exists(tree + "/a"));
    EXPECT_FALSE(exists(tree + "/b"));
    EXPECT_TRUE(exists(tree + "/sub/c"));
}

}  // namespace
