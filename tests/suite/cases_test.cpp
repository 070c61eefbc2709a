// The four cases against the real stand-in tool and against every way the scripted fake breaks them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "suite/cases.hpp"
#include "suite/env_lock.hpp"
#include "tests/support/suite_support.hpp"

#ifndef _WIN32
#include "caserun/platform/process/native/tree_posix.hpp"
#endif

namespace {

namespace fs = std::filesystem;
using suite_test::EnvOverride;
using suite_test::failure_of;
using suite_test::PrivateTmp;
using suite_test::test_program;

// Runs the suite's four case bodies as ordinary functions through failure_of, which yields the
// failure text, or nothing when the body passes. Environment overrides choose the tool the bodies
// start, and for the scripted fake also the way it misbehaves. A private temporary folder around
// the runs shows whether a case left its home behind. The later tests feed the line finder
// directly and repeat the cases many times to look for leaked descriptors, children and homes.
struct NamedCase {
    const char* name;
    std::function<void()> body;
};
// The order matters: ManyRunsLeaveNoDescriptorsChildrenOrHomes picks bodies by index, and its
// expected failure count depends on which case meets which mode.
const std::vector<NamedCase> kCases = {
    {"clean", suite::emits_auto_pick_on_clean_startup},
    {"quenna", suite::rejects_quenna_wrapper_agent_type},
    {"handoff", suite::rejects_silently_when_handoff_child},
    {"clear", suite::coexists_with_velorance_reorientation_on_clear},
};

std::function<void()> body_of(std::string_view name) {
    for (const auto& c : kCases) {
        if (c.name == name) return c.body;
    }
    // An unknown name gives an empty function, and calling that throws std::bad_function_call, so
    // a misspelt row does not pass unnoticed as a case that ran.
    return {};
}

constexpr std::string_view kReply =
    R"({"hookSpecificOutput":{"hookEventName":"SessionStart","additionalContext":"<zav-live-auto-pick>x</zav-live-auto-pick>"}})";

TEST(Cases, AllPassAgainstTheStandInTool) {
    PrivateTmp tmp;
    EnvOverride vorn("CASERUN_BIN_EXE_vorn", VORN_EXE);
    for (const auto& c : kCases) {
        const auto failure = failure_of(c.body);
        // The message operands are evaluated only when the expectation fails, so the optional is
        // dereferenced only when it holds a text.
        EXPECT_FALSE(failure) << c.name << ": " << *failure;
    }
    EXPECT_TRUE(tmp.entries().empty());
}

#ifdef _WIN32
const std::string kCrashStatus = "ExitStatus(ExitStatus(3221225477))";
#else
const std::string kCrashStatus = "ExitStatus(ExitStatus(signal: 15))";
#endif
// Must stay below kCrashStatus: both are initialized at run time, in the order they stand in this
// file.
const std::string kEndedAbnormally =
    "vorn plugin-session-start ended abnormally: status=" + kCrashStatus + " stderr=auto-pick dying\n";

// Each row names a mode of the fake, the case to run against it and the exact failure text. A row
// without a text demands that the case pass, so harmless variations such as CRLF endings are
// pinned as well as the broken ones.
TEST(Cases, EachBrokenReplyFailsWithItsMessage) {
    const std::string reply(kReply);
    // Differs from kReply only by the blank after the colon of hookEventName. That is the same
    // JSON, yet the case must fail, which shows that the check compares text and not parsed
    // values.
    const std::string bad_marker =
        R"({"hookSpecificOutput":{"hookEventName": "SessionStart","additionalContext":"<zav-live-auto-pick>x</zav-live-auto-pick>"}})";
    const std::string escaped =
        R"({"hookSpecificOutput":{"hookEventName":"SessionStart","additionalContext":"\u003czav-live-auto-pick\u003ex"}})";
    // The three bytes are U+FFFD in UTF-8, which stands in the message where the output was not
    // valid text. The literal is split because "cd" are hex digits and would otherwise be read as
    // part of the \xBD escape.
    const std::string invalid = "ab\xEF\xBF\xBD" "cd <zav-live-auto-pick>\n";
    struct Row {
        const char* mode;
        const char* case_name;
        std::optional<std::string> message;  // nothing: the case passes
    };
    // The cases judge the exit status differently: exit1 fails the clean case, while exit3_silent
    // passes the three silence cases, where an ordinary non-zero exit without output is accepted.
    const std::vector<Row> rows = {
        {"good", "clean", std::nullopt},
        {"crlf", "clean", std::nullopt},
        {"last_line_no_lf", "clean", std::nullopt},
        {"flood", "clean", std::nullopt},
        {"no_read", "clean", std::nullopt},
        {"exit1", "clean",
         "vorn plugin-session-start exited non-zero: status=ExitStatus(ExitStatus(1)) stderr=boom: config unreadable\n"},
#ifndef _WIN32
        {"signal", "clean", "vorn plugin-session-start exited non-zero: status=ExitStatus(ExitStatus(signal: 15)) stderr="},
#endif
        {"no_line", "clean",
         "expected stdout to contain a hookSpecificOutput line with <zav-live-auto-pick>; got stdout:\n"
         "{\"hookSpecificOutput\":{}}\nzav-live-auto-pick\n\nstderr:\n"},
        {"marker_blank", "clean", "envelope must carry SessionStart hookEventName; got: " + bad_marker},
        {"escaped_tag", "clean", "envelope must contain <zav-live-auto-pick> tag; got: " + escaped},
        {"good", "quenna", "quenna-wrapper session must NOT emit <zav-live-auto-pick>; got stdout:\n" + reply + "\n"},
        {"invalid_utf8", "quenna", "quenna-wrapper session must NOT emit <zav-live-auto-pick>; got stdout:\n" + invalid},
        {"stderr_word", "quenna", "quenna-wrapper rejection must be SILENT on stderr; got stderr:\nnote: auto-pick skipped\n"},
        {"exit3_silent", "quenna", std::nullopt},
        {"good", "handoff", "VORN_HANDOFF_CHILD=1 must reject <zav-live-auto-pick> emission; got stdout:\n" + reply + "\n"},
        {"stderr_word", "handoff",
         "VORN_HANDOFF_CHILD=1 rejection must be SILENT on stderr; got stderr:\nnote: auto-pick skipped\n"},
        {"exit3_silent", "handoff", std::nullopt},
        {"crlf", "clear",
         "source=clear must NOT emit <zav-live-auto-pick> (disjointness with reorientation path); got stdout:\n" + reply +
             "\r\n"},
        {"stderr_word", "clear",
         "source=clear path must be SILENT on auto-pick stderr; got stderr:\nnote: auto-pick skipped\n"},
        {"exit3_silent", "clear", std::nullopt},
        // A tool that ended abnormally fails the silence cases before any other check.
        {"crash_noisy", "quenna", kEndedAbnormally},
        {"crash_noisy", "handoff", kEndedAbnormally},
        {"crash_noisy", "clear", kEndedAbnormally},
    };

    PrivateTmp tmp;
    EnvOverride vorn("CASERUN_BIN_EXE_vorn", test_program("fake_vorn"));
    // A known value set before the rows, so that the check after each run can tell whether the
    // case put the variable back.
    EnvOverride zav_home("ZAV_HOME", "/before/the case");
    for (const auto& row : rows) {
        EnvOverride mode("FAKE_VORN_MODE", row.mode);
        std::string report;
        const auto failure = failure_of(body_of(row.case_name), &report);
        // Compares two optionals: a passing case equals a row without a message, and a failing one
        // must match its whole text.
        EXPECT_EQ(failure, row.message) << row.mode << " / " << row.case_name;
        if (row.message) {
            EXPECT_NE(report.find(*row.message), std::string::npos) << report;
        }
        // Failing or not, the ground is gone.
        EXPECT_TRUE(tmp.entries().empty()) << row.mode << " / " << row.case_name;
        EXPECT_EQ(caserun::platform::get_env("ZAV_HOME"), "/before/the case");
        // Succeeds only if the case has released the lock, even when it ended by failing. The
        // probe then holds it and must give it back before the next row.
        EXPECT_TRUE(suite::ENV_LOCK.try_lock());
        suite::ENV_LOCK.unlock();
    }
}

// The file exists, so locating the tool succeeds and the failure comes from starting it. The
// expected code and kind come from kNotAProgram because they differ by platform, and the
// comparison stops before the system's own wording.
TEST(Cases, ToolThatCannotBeStartedEndsTheCase) {
    PrivateTmp tmp;
    const fs::path not_program = tmp.path() / "vorn";
    std::ofstream(not_program) << "text";
    EnvOverride vorn("CASERUN_BIN_EXE_vorn", not_program.string());
    const auto failure = failure_of(suite::emits_auto_pick_on_clean_startup);
    ASSERT_TRUE(failure);
    const auto refusal = suite_test::kNotAProgram;
    EXPECT_TRUE(failure->starts_with("failed to run vorn plugin-session-start: Os { code: " + std::to_string(refusal.code) +
                                     ", kind: " + std::string(caserun::platform::kind_name(refusal.kind)) + ", "))
        << *failure;
}

TEST(FindAutoPickLine, TakesTheFirstQualifyingLineWithoutItsEnding) {
    struct Row {
        std::string stdout_text;
        std::string line;
    };
    // A line qualifies when it holds both words, in either order. "\r\n" is removed as one ending,
    // but a "\r" at the end of the text with no "\n" after it belongs to the line.
    const std::vector<Row> rows = {
        {"hookSpecificOutput zav-live-auto-pick\r\n", "hookSpecificOutput zav-live-auto-pick"},
        {"a\nhookSpecificOutput\nzav-live-auto-pick hookSpecificOutput", "zav-live-auto-pick hookSpecificOutput"},
        {"x hookSpecificOutput zav-live-auto-pick\r", "x hookSpecificOutput zav-live-auto-pick\r"},
        {"1 hookSpecificOutput zav-live-auto-pick\n2 hookSpecificOutput zav-live-auto-pick\n",
         "1 hookSpecificOutput zav-live-auto-pick"},
    };
    for (const auto& row : rows) {
        std::string line;
        EXPECT_FALSE(failure_of([&] { line = suite::find_auto_pick_line(row.stdout_text, "e"); }));
        EXPECT_EQ(line, row.line);
    }
    EXPECT_EQ(failure_of([] { (void)suite::find_auto_pick_line("", "err\n"); }),
              "expected stdout to contain a hookSpecificOutput line with <zav-live-auto-pick>; got stdout:\n\nstderr:\nerr\n");
}

// Children, descriptors and homes of passing and failing runs are all gone when the cases end.
TEST(Cases, ManyRunsLeaveNoDescriptorsChildrenOrHomes) {
    if (!fs::exists("/proc/self/fd")) GTEST_SKIP() << "needs /proc";
    const auto count_fds = [] {
#ifdef _WIN32
        // Under Wine the list holds the emulator's own descriptors, which come and go.
        return std::ptrdiff_t{0};
#else
        // The iterator's own open descriptor is in the listing too. It is there in both counts, so
        // it cancels out when they are compared.
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
#endif
    };
    // Keepers waiting between runs are no run's: let go of before each look.
    const auto without_idle_keepers = [] {
#ifndef _WIN32
        caserun::platform::native::release_idle_keepers();
#endif
    };
    // Linux lists a child under the thread that created it, so the files of all threads are
    // joined; an empty result means no child is left, not even one that ended without being waited
    // for.
    const auto children = [] {
        std::string all;
        for (const auto& task : fs::directory_iterator("/proc/self/task")) {
            std::ifstream in(task.path() / "children");
            all += std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        }
        return all;
    };
    PrivateTmp tmp;
    EnvOverride vorn("CASERUN_BIN_EXE_vorn", test_program("fake_vorn"));
    EnvOverride flood("FAKE_VORN_FLOOD", "200000");
    without_idle_keepers();
    const auto before = count_fds();
    const char* modes[] = {"good", "exit1", "no_read", "signal", "stderr_word", "flood"};
    int failures = 0;
    for (int i = 0; i < 300; ++i) {
        // Both 6 and 4 are even, so modes at even indices meet only the clean and handoff cases,
        // and those at odd indices only quenna and clear. For example, i = 5 runs flood against
        // quenna.
        EnvOverride mode("FAKE_VORN_MODE", modes[i % 6]);
        if (failure_of(kCases[i % 4].body)) ++failures;
    }
    // The 12 pairs of mode and case come 25 times each. 6 pairs fail everywhere: the clean case
    // with stderr_word, the quenna case with flood, the handoff case with no_read, good and
    // stderr_word, the clear case with flood. On POSIX the signal mode kills the tool, which fails
    // the quenna and clear cases too (a killed tool proves no silence); on Windows raise(SIGTERM)
    // is an ordinary exit with code 3.
#ifdef _WIN32
    EXPECT_EQ(failures, 150);
#else
    // The 6 pairs that fail everywhere and the 2 signal pairs make 8, and 8 times 25 is 200.
    EXPECT_EQ(failures, 200);
#endif
    without_idle_keepers();
    EXPECT_EQ(count_fds(), before);
    EXPECT_EQ(children(), "");
    EXPECT_TRUE(tmp.entries().empty());
}

}  // namespace
