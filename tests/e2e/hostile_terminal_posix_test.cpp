// The built suite on terminals whose descriptions ask for huge expansions: the report comes out
// uncolored and the run ends by its verdict, at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "caserun/platform/files/files.hpp"
#include "caserun/platform/text/text.hpp"
#include "tests/support/command_output.hpp"
#include "tests/support/run_settings.hpp"

namespace {

namespace fs = std::filesystem;

struct Description {
    std::string name;
    std::string capabilities;  // terminfo source, after the name line
};

// Each one is sane but for one string; the color counts and the other strings are those of an
// ordinary 8-color terminal.
const std::vector<Description> kHostile = {
    {"wide-setaf", R"(setaf=\E[3%p1%1000dm, sgr0=\E[m,)"},
    {"huge-width-setaf", R"(setaf=\E[3%p1%2022222221dm, sgr0=\E[m,)"},
    {"huge-width-reset", R"(setaf=\E[3%p1%dm, sgr0=%:-1757717778s,)"},
    {"huge-precision-setaf", R"(setaf=\E[3%p1%.2000000000dm, sgr0=\E[m,)"},
    {"huge-output-setaf", R"(setaf=%p1%500d%p1%500d%p1%500d%p1%500d\E[3%p1%dm, sgr0=\E[m,)"},
    // Only green is huge: red alone would color the report in part.
    {"huge-green-setaf", R"(setaf=%?%p1%{2}%=%t%99999999d%e\E[3%p1%dm%;, sgr0=\E[m,)"},
};
const Description kSane = {"sane-colors", R"(setaf=\E[3%p1%dm, sgr0=\E[m,)"};

class HostileTerminal : public ::testing::Test {
protected:
    // One terminfo folder with every description, compiled by the system's tic.
    static void SetUpTestSuite() {
        temp_ = fs::temp_directory_path() / ("hostile-terminal-" + std::to_string(caserun::platform::process_id()));
        fs::create_directories(temp_ / "homes");
        const fs::path source = temp_ / "descriptions.src";
        {
            std::ofstream out(source);
            for (const auto& d : kHostile) write_entry(out, d);
            write_entry(out, kSane);
        }
        caserun::platform::Command tic{"tic", {"-o", (temp_ / "terminfo").string(), source.string()}, {}};
        auto compiled = platform_test::run_to_end(tic);
        ASSERT_TRUE(compiled.ok()) << "tic (ncurses) is needed to compile the descriptions";
        ASSERT_TRUE(compiled.value().status.success()) << compiled.value().stderr_bytes;
    }
    static void TearDownTestSuite() { fs::remove_all(temp_); }

    static void write_entry(std::ofstream& out, const Description& d) {
        out << d.name << "|a test terminal,\n\tcolors#8, setab=\\E[4%p1%dm, " << d.capabilities << "\n";
    }

    // The suite's pretty report, colored always, on terminal `term`; `failing` makes one case fail.
    static platform_test::CommandOutput run_suite(const std::string& term, bool failing) {
        caserun::platform::Command command{SUITE_EXE, {"--color", "always", "--test-threads", "1"}, {}};
        platform_test::clear_run_settings(command)
            .set_env("TERM", term)
            .set_env("TERMINFO", (temp_ / "terminfo").string())
            .set_env("TMPDIR", (temp_ / "homes").string());
        if (failing) {
            command.set_env("CASERUN_BIN_EXE_vorn", std::string(TEST_PROGRAM_DIR) + "/fake_vorn" + EXE_SUFFIX)
                .set_env("FAKE_VORN_MODE", "exit1");
        } else {
            command.set_env("CASERUN_BIN_EXE_vorn", VORN_EXE);
        }
        auto output = platform_test::run_to_end(command);
        EXPECT_TRUE(output.ok());
        return output.ok() ? std::move(output).value() : platform_test::CommandOutput{};
    }

    static inline fs::path temp_;
};

TEST_F(HostileTerminal, AnOrdinaryDescriptionInTheSameFolderColors) {
    const auto run = run_suite(kSane.name, true);
    EXPECT_EQ(run.status.code, 101u);
    EXPECT_NE(run.stdout_bytes.find("\x1b[32mok\x1b[m"), std::string::npos) << run.stdout_bytes;
    EXPECT_NE(run.stdout_bytes.find("\x1b[31mFAILED\x1b[m"), std::string::npos) << run.stdout_bytes;
}

TEST_F(HostileTerminal, AStringTooLargeToExpandMeansNoColorAndTheVerdictStands) {
    for (const auto& d : kHostile) {
        for (const bool failing : {false, true}) {
            const auto run = run_suite(d.name, failing);
            const std::string out = caserun::platform::to_text_lossy(run.stdout_bytes);
            EXPECT_FALSE(run.status.signal.has_value()) << d.name;
            EXPECT_EQ(run.status.code, failing ? 101u : 0u) << d.name << "\n" << out << run.stderr_bytes;
            EXPECT_EQ(run.stdout_bytes.find('\x1b'), std::string::npos) << d.name << "\n" << out;
            EXPECT_NE(out.find(failing ? "\ntest result: FAILED. 3 passed; 1 failed;" : "\ntest result: ok. 4 passed;"),
                      std::string::npos)
                << d.name << "\n" << out;
            EXPECT_EQ(run.stderr_bytes, "") << d.name;
        }
    }
    EXPECT_TRUE(fs::is_empty(temp_ / "homes"));
}

}  // namespace
