// The built suite against a tool that, as the superuser may, binds a folder from outside into its
// home and hangs past the deadline: the home's removal leaves the folder's files alone and names
// the mount point it could not remove.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "caserun/platform/files/files.hpp"
#include "caserun/platform/text/text.hpp"
#include "tests/support/command_output.hpp"
#include "tests/support/file_contents.hpp"
#include "tests/support/run_settings.hpp"

namespace {

namespace fs = std::filesystem;

TEST(MountInHome, RemovingTheHomeNeverEntersAFolderMountedInIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser may mount here";
    const fs::path temp = fs::temp_directory_path() / ("mount-in-home-" + std::to_string(caserun::platform::process_id()));
    fs::create_directories(temp / "homes");
    fs::create_directories(temp / "outside" / "sub");
    std::ofstream(temp / "outside" / "precious") << "keep";
    std::ofstream(temp / "outside" / "sub" / "deep") << "keep";

    caserun::platform::Command command;
    command.program = SUITE_EXE;
    command.args = {"--exact", "emits_auto_pick_on_clean_startup"};
    platform_test::clear_run_settings(command);
    command.set_env("CASERUN_BIN_EXE_vorn", std::string(TEST_PROGRAM_DIR) + "/fake_vorn");
    command.set_env("FAKE_VORN_MODE", "mount_and_hang");
    command.set_env("FAKE_VORN_MOUNT", (temp / "outside").string());
    command.set_env("CASERUN_TOOL_TIMEOUT", "1");
    command.set_env("TMPDIR", (temp / "homes").string());
    auto output = platform_test::run_to_end(command);
    ASSERT_TRUE(output.ok());
    const std::string out = caserun::platform::to_text_lossy(output.value().stdout_bytes);
    const std::string err = caserun::platform::to_text_lossy(output.value().stderr_bytes);

    // Whatever came of the run, what was mounted is unmounted before anything is judged.
    std::string left_home;
    for (const auto& entry : fs::directory_iterator(temp / "homes")) {
        left_home = entry.path().string();
        ::umount2((entry.path() / "mounted").c_str(), MNT_DETACH);
    }
    if (out.find("fake_vorn: cannot bind") != std::string::npos) {
        fs::remove_all(temp);
        GTEST_SKIP() << "this process may not mount";
    }

    EXPECT_EQ(output.value().status.code, 101u) << out << err;
    EXPECT_NE(out.find("did not finish within 1 s; it and every process it started were ended"), std::string::npos)
        << out;
    EXPECT_EQ(test_files::slurp(temp / "outside" / "precious"), "keep");
    EXPECT_EQ(test_files::slurp(temp / "outside" / "sub" / "deep"), "keep");
    ASSERT_FALSE(left_home.empty()) << "the mount point stays, and with it its home";
    EXPECT_EQ(err, "warning: could not remove " + left_home +
                       "/mounted: a mount point: removal does not cross into another file system\n");
    // Nothing else of the home stayed.
    EXPECT_EQ(test_files::names_in(left_home), std::set<std::string>{"mounted"});
    fs::remove_all(temp);
}

}  // namespace
