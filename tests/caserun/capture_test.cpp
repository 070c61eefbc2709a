// Output routing: std::cout, std::cerr and std::clog go to the thread's capture target or the
// console, and threads started through the runner's helper inherit the target.
#include "caserun/capture.hpp"
#include "caserun/case_thread.hpp"
#include "caserun/failure.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace std::string_literals;

// The capture target belongs to a thread, and gtest runs these tests one after another on the same
// one. Clearing it in TearDown covers a test that an ASSERT ends early, whose buffer would
// otherwise go on receiving the next test's output.
class Capture : public testing::Test {
protected:
    void SetUp() override { caserun::install_output_routing(); }
    void TearDown() override { caserun::set_current_capture(nullptr); }
};

TEST_F(Capture, StreamsGoToTheTargetInWriteOrder) {
    auto buffer = std::make_shared<caserun::CaptureBuffer>();
    caserun::set_current_capture(buffer);
    std::cout << "one " << 2 << '\n';
    std::cerr << "three\n";
    std::clog << "four" << std::endl;
    // The count is explicit because the text holds a zero byte: 4 + 1 + 3 + 1 = 9. Streamed as a C
    // string it would stop after "five".
    std::cout.write("five\0six\n", 9);
    caserun::write_captured_or_stderr("seven\n");
    caserun::write_captured_or_stderr({"eight", " and ", "nine\n"});
    caserun::set_current_capture(nullptr);
    // The s suffix keeps the zero byte in the expected text, which a plain literal would lose
    // together with everything behind it. Reading contents() leaves the buffer filled, so take()
    // below still finds the same bytes and only then empties it.
    EXPECT_EQ(buffer->contents(), "one 2\nthree\nfour\nfive\0six\nseven\neight and nine\n"s);
    EXPECT_EQ(buffer->take(), "one 2\nthree\nfour\nfive\0six\nseven\neight and nine\n"s);
    EXPECT_EQ(buffer->contents(), "");
}

// A report's message with room is not copied: its own bytes become the buffer's, and they stay
// where they are whatever is written after them.
TEST_F(Capture, AReportTakesOverAMessageWithRoomAndNothingAfterItMovesIt) {
    auto buffer = std::make_shared<caserun::CaptureBuffer>();
    buffer->append("before\n");
    const std::string text(100'000, 'm');
    std::string message = text;
    // The spare capacity is what lets the buffer adopt this string. The address is taken only
    // after the reserve, which may itself move the bytes.
    message.reserve(message.size() + caserun::kReportRoom);
    const char* bytes = message.data();
    const caserun::SharedText shared = buffer->append_report("head\n", std::move(message), "\ntail\n");
    // 7 bytes of "before\n" and 5 of "head\n" give the offset 12.
    EXPECT_EQ(shared.data(), bytes + 12);  // behind "before\n" and "head\n", moved in front of it
    EXPECT_EQ(shared, text);

    // Past the room, the buffer goes on in a copy; the message's bytes do not move.
    const std::string after(2 * caserun::kReportRoom, 'a');
    // Twice the reserved room cannot fit behind the message. The shared text must stay readable at
    // its old address although the buffer's contents now live elsewhere.
    buffer->append(after);
    EXPECT_EQ(shared.data(), bytes + 12);
    EXPECT_EQ(shared, text);
    EXPECT_EQ(buffer->take(), "before\nhead\n" + text + "\ntail\n" + after);

    // Without room the message is copied in, whole.
    const caserun::SharedText copied = buffer->append_report("h:", std::string(100, 's'), ":t");
    // The take() above emptied the buffer, so this report stands alone in it and the contents
    // below begin with "h:".
    EXPECT_EQ(copied, std::string(100, 's'));
    EXPECT_EQ(buffer->contents(), "h:" + std::string(100, 's') + ":t");
}

TEST_F(Capture, WithoutATargetStreamsReachTheConsole) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::cout << "to stdout\n";
    std::cerr << "to stderr\n";
    caserun::write_captured_or_stderr("report\n");
    caserun::write_captured_or_stderr({"in ", "pieces\n"});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "to stdout\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr\nreport\nin pieces\n");
}

TEST_F(Capture, HelperThreadsInheritTheTargetOtherThreadsDoNot) {
    auto buffer = std::make_shared<caserun::CaptureBuffer>();
    caserun::set_current_capture(buffer);
    // Starting from a non-null value makes the null check meaningful: only the thread, by finding
    // no target of its own, can have changed it.
    std::shared_ptr<caserun::CaptureBuffer> seen_by_plain_thread = buffer;
    std::thread([&] { seen_by_plain_thread = caserun::current_capture(); }).join();
    EXPECT_EQ(seen_by_plain_thread, nullptr);

    std::vector<caserun::platform::Thread> helpers;
    for (int i = 0; i < 4; ++i) {
        // The lambda sets no target itself, so its lines reach the buffer only by what
        // spawn_thread hands on from the thread that calls it.
        auto helper = caserun::spawn_thread("helper", [] {
            for (int j = 0; j < 100; ++j) std::cout << "0123456789\n";
            // A grandchild inherits it too.
            auto inner = caserun::spawn_thread("", [] { std::cout << "inner\n"; });
            // Joined inside the helper, so that the line is written before the helper itself ends.
            // Should the inner thread fail to start, its 6 missing bytes show up in the size
            // check.
            if (inner) inner.value().join();
        });
        ASSERT_TRUE(helper.ok());
        helpers.push_back(std::move(helper).value());
    }
    // The contents are complete only once each helper has been joined.
    for (auto& helper : helpers) helper.join();
    caserun::set_current_capture(nullptr);

    const std::string out = buffer->contents();
    // Each helper writes 100 lines of 11 bytes and its inner thread one of 6, which makes 1106
    // bytes, and 4424 for the four.
    EXPECT_EQ(out.size(), 4 * (100 * 11 + 6));
    // Whole writes never interleave inside a line.
    std::size_t start = 0;
    while (start < out.size()) {
        const std::size_t end = out.find('\n', start);
        const std::string line = out.substr(start, end - start);
        EXPECT_TRUE(line == "0123456789" || line == "inner") << line;
        start = end + 1;
    }
}

TEST_F(Capture, HelperThreadFailureEndsOnlyThatThread) {
    auto buffer = std::make_shared<caserun::CaptureBuffer>();
    caserun::set_current_capture(buffer);
    // An exception leaving a plain std::thread would call std::terminate. Here it must become a
    // report in the inherited buffer, and the join below must return as usual.
    auto helper = caserun::spawn_thread("worker-helper", [] { throw std::runtime_error("helper broke"); });
    ASSERT_TRUE(helper.ok());
    helper.value().join();
    caserun::set_current_capture(nullptr);
    // Only the fixed parts of the report are matched; what stands between the opening bracket and
    // the final colon is left open.
    EXPECT_NE(buffer->contents().find("\nthread 'worker-helper' ("), std::string::npos) << buffer->contents();
    EXPECT_TRUE(buffer->contents().find(":\nhelper broke\n") != std::string::npos) << buffer->contents();
}

TEST(StackSize, DefaultIsTwoMebibytes) {
    EXPECT_EQ(caserun::thread_stack_size(), 2u * 1024 * 1024);
}

TEST(StackSize, SettingBelowTheFloorIsRaisedToIt) {
    constexpr std::size_t kDefault = 2u * 1024 * 1024;
    const std::size_t floor = caserun::kStackFloor;
    // Unset, empty, zero and unreadable values give the default, as does the 23-digit number,
    // which no 64-bit size can hold. A readable value below the floor gives the floor, and from
    // the floor up it counts exactly as written. The "16384" row holds only while the floor is at
    // least that large.
    const std::pair<std::optional<std::string>, std::size_t> table[] = {
        {std::nullopt, kDefault},
        {"", kDefault},
        {"0", kDefault},
        {"abc", kDefault},
        {"-1", kDefault},
        {"99999999999999999999999", kDefault},
        {"1", floor},
        {"16384", floor},
        {std::to_string(floor - 1), floor},
        {std::to_string(floor), floor},
        {std::to_string(floor + 4096), floor + 4096},
        {"8388608", 8388608},
    };
    for (const auto& [value, size] : table) EXPECT_EQ(caserun::stack_size_from_setting(value), size) << value.value_or("unset");
}

}  // namespace
