// The live-instance files: the descriptor's bytes, and the ready marker and descriptor written in a home.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "caserun/platform/files/files.hpp"
#include "suite/cases.hpp"
#include "suite/isolated_home.hpp"
#include "suite/live_instance.hpp"
#include "tests/support/file_contents.hpp"
#include "tests/support/golden_file.hpp"
#include "tests/support/suite_support.hpp"

namespace {

namespace fs = std::filesystem;
using test_files::slurp;
using suite_test::PrivateTmp;

// Both process ids are passed in as 936, so the bytes do not depend on the process that runs the
// test. Being equal, they cannot show a swap of the two; the next test passes 1 and 2 for that.
TEST(LiveInstance, DescriptorBytesMatchTheGoldenFile) {
    golden::expect_file(fs::path(GOLDEN_DIR) / "suite" / "info_936.json",
                        suite::instance_descriptor("phase33-test-clear", suite::SESSION_UUID, 936, 936));
}

TEST(LiveInstance, DescriptorEscapesOnlyWhatJsonRequires) {
    struct Row {
        std::string id;
        std::string written;
    };
    const std::vector<Row> rows = {
        {"a\"b\\c", R"(a\"b\\c)"},
        {"line\nfeed\ttab\rcr\bbs\ffeed", R"(line\nfeed\ttab\rcr\bbs\ffeed)"},
        {std::string("nul\0esc\x1b" "del\x7f", 12), "nul\\u0000esc\\u001bdel\x7f"},
        {"slash/ü€😀<>&", "slash/ü€😀<>&"},
    };
    for (const auto& row : rows) {
        const std::string text = suite::instance_descriptor(row.id, "s", 1, 2);
        // The whole text is compared, which also fixes the order of the keys and the lack of
        // spaces between them.
        EXPECT_EQ(text, "{\"vorn_id\":\"" + row.written +
                            "\",\"started\":\"2026-05-16 00:00:00 PDT\",\"mode\":\"listen\",\"pid\":1,"
                            "\"session_id\":\"s\",\"state\":\"live\",\"parent_pid\":2}");
    }
}

TEST(LiveInstance, WritesReadyAndDescriptorAndRewritesThemWhenCalledAgain) {
    PrivateTmp tmp;
    auto home = suite::IsolatedHome::create();
    ASSERT_TRUE(home.ok());
    const fs::path folder = fs::path(home.value().path()) / "vornery" / "phase33-test-clear";
    // Between the two calls the marker gets five bytes of content, and the session id differs from
    // call to call. An existing file that was left alone or appended to would therefore show in
    // the checks below.
    std::optional<std::string> failure = suite_test::failure_of([&] {
        suite::write_live_instance(home.value().path(), "phase33-test-clear", "first-session");
        std::ofstream(folder / "ready") << "stale";
        suite::write_live_instance(home.value().path(), "phase33-test-clear", suite::SESSION_UUID);
    });
    ASSERT_FALSE(failure) << *failure;
    EXPECT_EQ(fs::file_size(folder / "ready"), 0u);
    // The descriptor names the test process itself as both the instance and its parent.
    const auto pid = caserun::platform::process_id();
    EXPECT_EQ(slurp(folder / "info.json"),
              suite::instance_descriptor("phase33-test-clear", suite::SESSION_UUID, pid, pid));
}

TEST(LiveInstance, FailureToCreateTheFolderEndsWithTheUnwrapMessage) {
    PrivateTmp tmp;
    auto home = suite::IsolatedHome::create();
    ASSERT_TRUE(home.ok());
    // A plain file where the "vornery" folder belongs makes creating the folders below it fail on
    // every platform.
    std::ofstream(fs::path(home.value().path()) / "vornery") << "a file in the way";
    const auto failure =
        suite_test::failure_of([&] { suite::write_live_instance(home.value().path(), "id", suite::SESSION_UUID); });
    ASSERT_TRUE(failure);
    // What follows the prefix is the system's error, which differs by platform, so it is not
    // compared.
    EXPECT_TRUE(failure->starts_with("fixture step returned an error: ")) << *failure;
}

}  // namespace
