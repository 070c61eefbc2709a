// An interrupt's clean-up while a case's folder is in use: the folder is removed whole, nothing
// more is written into it, and the failure the interrupt causes keeps nothing and says nothing.
// The clean-up runs once per process, so this executable holds this one test.
#include "caserun/cli/case_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "caserun/failure.hpp"
#include "caserun/platform/cleanup/interrupt.hpp"
#include "tests/support/suite_support.hpp"

namespace {

namespace fs = std::filesystem;

TEST(CaseFolderInterrupted, IsRemovedWholeAndNothingIsKept) {
    suite_test::PrivateTmp tmp;
    const fs::path dir = tmp.path() / "kept";
    suite_test::EnvOverride ours("CASERUN_ARTIFACT_DIR", dir.string());
    std::string report;
    std::string path;
    const auto message = suite_test::failure_of(
        [&] {
            caserun::CaseFolderOptions options;
            options.case_name = "interrupted";
            caserun::CaseFolder folder(options);
            path = folder.path();
            folder.write("data/a.txt", "a");
            (void)folder.run(caserun::Run(suite_test::test_program("child_exit")));

            caserun::platform::run_interrupt_cleanup();
            EXPECT_FALSE(fs::exists(path));
            EXPECT_FALSE(folder.fill([] {}));
            caserun::fail("cut short");
        },
        &report);
    EXPECT_EQ(message, "cut short");
    EXPECT_EQ(report, "");  // nothing is reported once the clean-up has begun
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_FALSE(fs::exists(path));

    auto late = caserun::CaseFolder::make();
    ASSERT_FALSE(late.ok());
    EXPECT_EQ(late.error().kind, caserun::platform::ErrorKind::Interrupted);
}

}  // namespace
