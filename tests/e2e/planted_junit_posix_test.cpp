// The JUnit temporary file against another user who can write the report's folder: what they
// plant at the name the file once had (PATH.<pid>.tmp) is neither written through, nor taken as
// the report, nor able to hold the suite past an interrupt. An interrupted run leaves the
// test environment's premature-exit file; a finished one removes it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "caserun/platform/files/files.hpp"
#include "caserun/platform/process/process.hpp"
#include "tests/support/file_contents.hpp"

namespace {

namespace fs = std::filesystem;
using test_files::slurp;
using namespace std::chrono_literals;

struct Plant {
    const char* name;
    const char* command;  // run by sh with $1 the name to plant at, $VICTIM a file of the suite's user
    mode_t type;
};

void PrintTo(const Plant& plant, std::ostream* out) { *out << plant.name; }

const Plant kPlants[] = {
    {"link", "ln -s \"$VICTIM\" \"$1\"", S_IFLNK},
    {"file", "echo planted > \"$1\"", S_IFREG},
    {"fifo", "mkfifo -m 666 \"$1\"", S_IFIFO},
};

class PlantedJunit : public testing::TestWithParam<Plant> {
protected:
    void SetUp() override {
        temp_ = fs::temp_directory_path() / ("planted-junit-" + std::to_string(caserun::platform::process_id()) + "-" +
                                             GetParam().name);
        fs::create_directories(temp_ / "homes");
        // The report's folder is shared as /tmp is: everyone may write it, the sticky bit on.
        fs::create_directories(temp_ / "shared");
        fs::permissions(temp_ / "shared", fs::perms::all | fs::perms::sticky_bit);
        std::ofstream(temp_ / "victim") << "the user's own file";
        for (int sig : {SIGINT, SIGTERM}) ::signal(sig, SIG_DFL);
    }
    void TearDown() override {
        if (suite_.native_handle() != -1) {
            ::kill(static_cast<pid_t>(suite_.native_handle()), SIGKILL);
            (void)suite_.wait();
        }
        fs::remove_all(temp_);
    }

    // Starts the suite through a shell that first plants at the name the suite's temporary file
    // would once have had: the shell's own process id is the suite's after the exec. The plant is
    // made as the user nobody when this test runs as the superuser.
    void start(const std::string& mode) {
        const std::string script =
            "at=\"$1/r.xml.$$.tmp\"; shift; "
            "if [ \"$(id -u)\" = 0 ]; then setpriv --reuid=65534 --regid=65534 --clear-groups sh -c \"$PLANT\" plant \"$at\"; "
            "else sh -c \"$PLANT\" plant \"$at\"; fi || exit 99; "
            "exec \"$@\"";
        caserun::platform::Command request;
        request.program = "/bin/sh";
        request.args = {"-c", script, "sh", (temp_ / "shared").string(), SUITE_EXE, "--test-threads", "1"};
        const std::vector<std::pair<std::string, std::optional<std::string>>> changes = {
            {"PLANT", GetParam().command},
            {"VICTIM", (temp_ / "victim").string()},
            {"CASERUN_BIN_EXE_vorn", mode == "vorn" ? std::string(VORN_EXE) : std::string(TEST_PROGRAM_DIR) + "/fake_vorn"},
            {"FAKE_VORN_MODE", mode},
            {"FAKE_VORN_PID_FILE", (temp_ / "pids").string()},
            {"TMPDIR", (temp_ / "homes").string()},
            {"CASERUN_JUNIT_FILE", (temp_ / "shared" / "r.xml").string()},
            {"XML_OUTPUT_FILE", std::nullopt},
            {"TEST_TMPDIR", std::nullopt},
            {"TEST_PREMATURE_EXIT_FILE", (temp_ / "premature").string()},
        };
        request.env_changes.insert(changes.begin(), changes.end());
        auto started = caserun::platform::spawn(request);
        ASSERT_TRUE(started.ok());
        suite_ = std::move(started).value();
        suite_.stdin_pipe.close();
        planted_ = temp_ / "shared" / ("r.xml." + std::to_string(suite_.native_handle()) + ".tmp");
    }

    std::optional<caserun::platform::ExitStatus> ended(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            auto waited = suite_.try_wait();
            if (waited.ok() && waited.value()) return *waited.value();
            std::this_thread::sleep_for(5ms);
        }
        return std::nullopt;
    }

    // The plant is still there as it was made: its kind, and its owner when it was another user.
    void expect_plant_untouched() {
        struct stat info {};
        ASSERT_EQ(::lstat(planted_.c_str(), &info), 0) << planted_;
        EXPECT_EQ(info.st_mode & S_IFMT, GetParam().type);
        if (::geteuid() == 0) {
            EXPECT_EQ(info.st_uid, 65534u);
        }
        EXPECT_EQ(slurp(temp_ / "victim"), "the user's own file");
    }

    std::set<std::string> shared_entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(temp_ / "shared")) names.insert(entry.path().filename());
        return names;
    }

    fs::path temp_, planted_;
    caserun::platform::Child suite_;
};

TEST_P(PlantedJunit, TheReportIsTheSuitesOwnAndThePlantIsLeftAlone) {
    start("vorn");
    const auto status = ended(120s);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0u) << caserun::platform::debug_string(*status);
    expect_plant_untouched();

    const fs::path report = temp_ / "shared" / "r.xml";
    struct stat info {};
    ASSERT_EQ(::lstat(report.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_uid, ::geteuid());
    // Made as the user's umask allows, as a file the user asks for should be.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0666u & ~mask);
    EXPECT_TRUE(slurp(report).starts_with("<?xml")) << slurp(report);
    EXPECT_EQ(shared_entries(), (std::set<std::string>{"r.xml", planted_.filename()}));
    EXPECT_FALSE(fs::exists(temp_ / "premature"));
}

TEST_P(PlantedJunit, AnInterruptEndsTheSuiteWithinASecond) {
    start("sleep");
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!fs::exists(temp_ / "pids") && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(fs::exists(temp_ / "pids")) << "the tool never started";

    ASSERT_EQ(::kill(static_cast<pid_t>(suite_.native_handle()), SIGTERM), 0);
    const auto status = ended(1s);
    ASSERT_TRUE(status) << "the suite was still running a second after SIGTERM";
    EXPECT_EQ(status->signal, std::optional<int>(SIGTERM));
    expect_plant_untouched();
    // The temporary file went with the interrupt; the report was never made.
    EXPECT_EQ(shared_entries(), std::set<std::string>{planted_.filename()});
    EXPECT_TRUE(fs::is_empty(temp_ / "homes"));
    EXPECT_TRUE(fs::exists(temp_ / "premature")) << "an interrupted run must leave the premature-exit file";
}

INSTANTIATE_TEST_SUITE_P(Plants, PlantedJunit, testing::ValuesIn(kPlants),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
