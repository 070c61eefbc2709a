// The bounded copy of a home as the tool left it: links stay links, FIFOs and sockets are named
// and left out, the limits cut and say so.
#include "caserun/platform/files/copy_tree.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "tests/support/file_contents.hpp"
#include "tests/support/file_size_limit.hpp"

namespace {

using test_files::slurp;

// readlink adds no closing NUL, so the string is built from the returned length. A missing path
// and an ordinary file both give "<not a link>", which no target expected below equals.
std::string link_target(const std::string& path) {
    char buffer[4096];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
    return n < 0 ? "<not a link>" : std::string(buffer, static_cast<std::size_t>(n));
}

// The source home_ and the destination root_/copy are siblings under one fresh folder, so a copy
// never finds itself in its source, and tests can put files beside the home to see that links do
// not lead out of it.
class CopyTree : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable string
        // and holds the real path afterwards.
        std::string pattern = "/tmp/copy-tree-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        home_ = root_ + "/home";
        ASSERT_EQ(::mkdir(home_.c_str(), 0700), 0);
    }
    void TearDown() override { (void)std::system(("rm -rf '" + root_ + "'").c_str()); }

    // The stream is a temporary, closed at the end of the statement, so the content is in the file
    // before a copy starts. The parent folder must exist already.
    void file(const std::string& rel, const std::string& content) { std::ofstream(home_ + "/" + rel) << content; }
    // Makes one level only: parents have to be made first.
    void dir(const std::string& rel) { ASSERT_EQ(::mkdir((home_ + "/" + rel).c_str(), 0700), 0); }

    // For copies that should succeed. A failed copy is reported here and gives an empty report, so
    // the caller's own checks still run without touching a missing value.
    caserun::platform::CopyReport copy(const caserun::platform::CopyLimits& limits = {}) {
        auto to = caserun::platform::OwnFolder::create(root_ + "/copy");
        EXPECT_TRUE(to.ok());
        auto report = caserun::platform::copy_tree(home_, to.value(), limits);
        EXPECT_TRUE(report.ok()) << caserun::platform::display_string(report.error());
        return report.ok() ? report.value() : caserun::platform::CopyReport{};
    }

    std::string root_, home_;
};

TEST_F(CopyTree, CopiesFilesFoldersAndLinksAsLinksLeavingOutWhatIsNoFile) {
    dir("vornery");
    dir("vornery/instance");
    file("vornery/instance/info.json", R"({"pid":1})");
    file("vornery/instance/ready", "");
    file("log", std::string(100000, 'x'));
    const std::string outside = root_ + "/outside";
    std::ofstream(outside) << "not the home's";
    ASSERT_EQ(::symlink(outside.c_str(), (home_ + "/out").c_str()), 0);
    // Following this link would pull in the whole file system.
    ASSERT_EQ(::symlink("/", (home_ + "/vornery/root").c_str()), 0);
    // A link to itself can be read as a link but never opened.
    ASSERT_EQ(::symlink("loop", (home_ + "/loop").c_str()), 0);
    ASSERT_EQ(::mkfifo((home_ + "/pipe").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((home_ + "/pipe\nline").c_str(), 0600), 0);  // one entry, one line
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = home_ + "/vornery/sock";
    // string::copy adds no NUL. The address starts zeroed and its last byte is left alone, so the
    // path stays terminated.
    socket_path.copy(address.sun_path, sizeof address.sun_path - 1);
    // Binding is what makes the socket's entry in the folder.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    ::alarm(20);  // a FIFO opened for reading would wait here for a writer
    const caserun::platform::CopyReport report = copy();
    ::alarm(0);
    ::close(sock);

    const std::string to = root_ + "/copy";
    EXPECT_EQ(slurp(to + "/vornery/instance/info.json"), R"({"pid":1})");
    EXPECT_EQ(slurp(to + "/vornery/instance/ready"), "");
    EXPECT_EQ(slurp(to + "/log"), std::string(100000, 'x'));
    EXPECT_EQ(link_target(to + "/out"), outside);
    EXPECT_EQ(link_target(to + "/vornery/root"), "/");
    EXPECT_EQ(link_target(to + "/loop"), "loop");
    EXPECT_EQ(slurp(outside), "not the home's");
    EXPECT_EQ(::access((to + "/pipe").c_str(), F_OK), -1);
    // The newline in the second name appears as the two characters \n, which keeps each message on
    // one line.
    EXPECT_EQ(report.cut, (std::vector<std::string>{R"(a FIFO, not copied: "pipe")", R"(a FIFO, not copied: "pipe\nline")",
                                                    R"(a socket, not copied: "vornery/sock")"}));
    // The home holds 11 entries; the two FIFOs and the socket are named in cut and not counted.
    EXPECT_EQ(report.entries, 8u);  // log, loop, out, vornery, instance, info.json, ready, root
    // log has 100000 bytes and info.json 9; ready is empty, and links add nothing.
    EXPECT_EQ(report.bytes, 100000u + 9u);
}

TEST_F(CopyTree, EachLimitCutsAndSaysWhat) {
    file("a", std::string(300, 'a'));
    file("b", std::string(300, 'b'));
    dir("d1");
    dir("d1/d2");
    dir("d1/d2/d3");
    file("d1/d2/d3/deep", "deep");
    file("z", "z");

    // The limits are given in the order bytes, entries, folder depth. Each row makes one of them
    // tight and leaves the others roomy.
    struct Row {
        caserun::platform::CopyLimits limits;
        std::vector<std::string> cut;
    };
    // With 500 bytes, a takes 300 and b's 300 no longer fit; deep and z are then named too, small
    // as they are. With 3 entries, a, b and d1 use them up, and d2 and z are the 2 left out; what
    // d2 holds is not counted. With depth 2, d1/d2 is still copied and d3 is named, without a line
    // for the file in it.
    const Row rows[] = {
        {{500, 100, 64}, {R"(cut at the limit of 500 bytes: "b")", R"(cut at the limit of 500 bytes: "d1/d2/d3/deep")",
                          R"(cut at the limit of 500 bytes: "z")"}},
        {{1 << 20, 3, 64}, {"stopped at the limit of 3 entries: 2 more were left out, with whatever they hold"}},
        {{1 << 20, 100, 2}, {R"(deeper than 2 folders, not copied: "d1/d2/d3")"}},
    };
    for (const Row& row : rows) {
        (void)std::system(("rm -rf '" + root_ + "/copy'").c_str());
        const caserun::platform::CopyReport report = copy(row.limits);
        EXPECT_EQ(report.cut, row.cut);
        EXPECT_LE(report.bytes, row.limits.max_bytes);
        EXPECT_LE(report.entries, row.limits.max_entries);
    }
    // Each round removes the copy before it, so this looks at the last row's, where a fits whole.
    EXPECT_EQ(slurp(root_ + "/copy/a"), std::string(300, 'a'));
}

// A copy that cannot be written whole is no copy: the first entry not written is the error (here
// a file larger than the process may write, as on a full disk).
TEST_F(CopyTree, WhatCannotBeWrittenFailsTheCopy) {
    file("a", "small");
    // Twice the 10000 bytes allowed below, while a and c fit easily. The names put one file before
    // the failure and one after it.
    file("big", std::string(20000, 'b'));
    file("c", "after");
    auto to = caserun::platform::OwnFolder::create(root_ + "/copy");
    ASSERT_TRUE(to.ok());
    // The lambda confines the limit object to the copy itself, so it is gone before the checks
    // run.
    auto report = [&] {
        const platform_test::FileSizeLimit limit(10000);
        return caserun::platform::copy_tree(home_, to.value());
    }();

    ASSERT_FALSE(report.ok());
    EXPECT_EQ(report.error().kind, caserun::platform::ErrorKind::FileTooLarge);
    // The message names the file in the copy that could not be written, not its source.
    EXPECT_TRUE(caserun::platform::display_string(report.error()).starts_with("not written: " + root_ + "/copy/big: "))
        << caserun::platform::display_string(report.error());
    EXPECT_EQ(::access((root_ + "/copy/c").c_str(), F_OK), -1) << "the copy went on after the failure";
}

// The link leads to a real, readable home, so being a link is the only reason for the refusal.
TEST_F(CopyTree, ATopThatIsALinkIsNotCopiedThrough) {
    const std::string link = root_ + "/link";
    ASSERT_EQ(::symlink(home_.c_str(), link.c_str()), 0);
    auto to = caserun::platform::OwnFolder::create(root_ + "/copy");
    ASSERT_TRUE(to.ok());
    EXPECT_FALSE(caserun::platform::copy_tree(link, to.value()).ok());
}

}  // namespace
