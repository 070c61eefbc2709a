// The tool's two outputs as text in one buffer, and the messages made in it in place.
#include "suite/tool_texts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "caserun/failure.hpp"

namespace {

const std::string kFffd = "\xEF\xBF\xBD";

// The bytes as the reads of a run leave them: the first chunk full before the next begins.
caserun::platform::ChunkedBytes read_as(std::string_view text) {
    caserun::platform::ChunkedBytes bytes;
    while (!text.empty()) {
        const auto room = bytes.space();
        const std::size_t n = std::min(room.size(), text.size());
        std::memcpy(room.data(), text.data(), n);
        bytes.commit(n);
        text.remove_prefix(n);
    }
    return bytes;
}

TEST(ToolTexts, BothOutputsAsTextAndTheMessagesThatQuoteThem) {
    // A character that the end of the first chunk cuts is whole in the text; invalid bytes, and a
    // sequence cut by the end of the output, are U+FFFD.
    const std::string out_start(64 * 1024 - 1, 'o');
    const std::string out_text = out_start + "\xE2\x82\xAC" + kFffd;
    const std::string err_text = "err " + kFffd;
    const auto texts = [&] {
        auto out = read_as(out_start + "\xE2\x82\xAC\xFF");
        auto err = read_as("err \xC3");
        return suite::ToolTexts(out, err);
    };
    EXPECT_EQ(texts().stdout_text(), out_text);
    EXPECT_EQ(texts().stderr_text(), err_text);

    const struct {
        std::string message;
        std::string expected;
    } rows[] = {
        {texts().quote_stdout("got stdout:\n"), "got stdout:\n" + out_text},
        {texts().quote_stderr("got stderr:\n"), "got stderr:\n" + err_text},
        {texts().quote_both("got stdout:\n", "\nstderr:\n"), "got stdout:\n" + out_text + "\nstderr:\n" + err_text},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.message, row.expected);
        // Made in place with the room kept, so that fail() takes the message over as it is.
        EXPECT_GE(row.message.capacity() - row.message.size(), caserun::kReportRoom - 32) << row.expected.substr(0, 12);
    }
}

}  // namespace
