// Starting children the Windows way: the quoted command line, the environment block, program
// resolution and 32-bit exit codes. Rules that hold everywhere also run on POSIX.
#include "caserun/platform/process/process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "caserun/platform/files/files.hpp"
#include "caserun/platform/process/windows_command_line.hpp"
#include "caserun/platform/system/environment.hpp"

namespace {

#ifdef _WIN32
// A constant instead of #ifdef around the tests keeps their bodies compiled on every platform;
// those that need Windows skip at run time.
constexpr bool windows = true;
#else
constexpr bool windows = false;
#endif

std::string program(const std::string& name) { return std::string(TEST_PROGRAM_DIR) + "/" + name + EXE_SUFFIX; }

// Stderr is not collected, so a failing helper shows only in its status and in missing output.
struct Finished {
    caserun::platform::ExitStatus status;
    std::string out;
};

// Runs the request to its end; the helper programs write little, so stdout is read first.
Finished run(const caserun::platform::Command& request) {
    auto child = caserun::platform::spawn(request);
    EXPECT_TRUE(child.ok()) << (child.ok() ? "" : caserun::platform::debug_string(child.error()));
    if (!child) return {};
    // Closed before reading, so that a helper which reads its input gets the end at once and
    // cannot hold up the loop below.
    child.value().stdin_pipe.close();
    Finished finished;
    std::array<char, 4096> buffer{};
    while (true) {
        auto n = child.value().stdout_pipe.read(buffer);
        // An error and the end of the stream both stop the loop, and the output gathered so far is
        // kept.
        if (!n || n.value() == 0) break;
        finished.out.append(buffer.data(), n.value());
    }
    // The wait follows the drain of stdout. Nothing reads stderr, so a helper that filled that
    // pipe would never exit.
    auto status = child.value().wait();
    EXPECT_TRUE(status.ok());
    if (status) finished.status = status.value();
    return finished;
}

// Turns pairs of hex digits into bytes, so "78" gives "x" and an empty string stays empty; an odd
// last digit is ignored.
std::string unhex(std::string_view hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return bytes;
}

// Splits at newlines and removes one carriage return before each, so "a\r\nb" gives "a" and "b".
// Empty lines are kept, since an empty line stands for an empty argument, but a final newline adds
// no extra entry.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        // A last line without a newline runs to the end of the text, and the start then moves past
        // it, which ends the loop.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
        start = end + 1;
    }
    return out;
}

// name -> value pairs of every variable the env dump child saw.
std::vector<std::pair<std::string, std::string>> child_environment(const caserun::platform::Command& request) {
    std::vector<std::pair<std::string, std::string>> vars;
    for (const auto& line : lines(run(request).out)) {
        // The search starts at 1 because Windows keeps hidden variables whose names begin with
        // "=", such as "=C:". For "=C:=433a" the split is at 3, giving the name "=C:" and the
        // value "C:". The hex value itself can hold no "=".
        const auto split = line.find('=', 1);
        vars.emplace_back(line.substr(0, split), unhex(line.substr(split + 1)));
    }
    return vars;
}

TEST(Win32Process, ArgumentsArriveUnchanged) {
    const std::vector<std::string> arguments = {
        "plugin-session-start", "", "two words", " ", "\t", "say \"hi\"", "\"", "trail\\", "trail two\\\\",
        "\\\"", "a\\\\b", "a\\\\\"b", "C:\\my dir\\", "caf\xC3\xA9", "", "end",
    };
    const auto result = run({program("win_argv_dump"), arguments, {}});
    EXPECT_TRUE(result.status.success());
    std::vector<std::string> received;
    for (const auto& line : lines(result.out)) received.push_back(unhex(line));
    EXPECT_EQ(received, arguments);
}

// The longest line Windows takes arrives whole; one unit more is refused before anything runs,
// where the system would have started the child with the line cut. Quoting doubles the run of
// backslashes, so a 16 K-character argument is enough.
TEST(Win32Process, ACommandLineLongerThanWindowsTakesIsRefused) {
    if (!windows) GTEST_SKIP() << "the command line's limit is a Windows rule";
    const std::string dumper = program("win_argv_dump");
    // This is what remains for one argument once the quoted program path and two single units, one
    // of them for the blank between, are taken off. The argument is all "a", needs no quotes and
    // so takes exactly its own length. Counting with size() fits as long as the program path is
    // ASCII, where bytes and UTF-16 units agree.
    const std::size_t room =
        caserun::platform::kMaxCommandLineUnits - 1 - caserun::platform::quote_command_line_argument(dumper).size() - 1;
    const std::string longest(room, 'a');
    const auto result = run({dumper, {longest}, {}});
    EXPECT_TRUE(result.status.success());
    const auto printed = lines(result.out);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(unhex(printed[0]), longest);

    // The first argument is one unit over. The second is only 16386 characters, but its blank
    // forces quotes and the 16384 backslashes before the closing quote are doubled to 32768, so
    // the length must be checked after quoting, not before.
    for (const std::string& argument : {longest + "a", "a " + std::string(16384, '\\')}) {
        auto child = caserun::platform::spawn({dumper, {argument}, {}});
        ASSERT_FALSE(child.ok());
        EXPECT_EQ(child.error().kind, caserun::platform::ErrorKind::InvalidInput);
        // Only the start is compared, as the text goes on inside the bracket.
        EXPECT_TRUE(child.error().message.starts_with("command line is too long (")) << child.error().message;
    }
}

TEST(Win32Process, UnpairedSurrogateInAnArgumentSurvives) {
    if (!windows) GTEST_SKIP() << "WTF-8 arguments exist on Windows only";
    // In WTF-8, ED A0 80 is U+D800, the first high surrogate, and ED BF BF is U+DFFF, the last low
    // one. Strict UTF-8 allows neither, so a conversion that replaces bad input would change them.
    const std::vector<std::string> arguments = {"lone \xED\xA0\x80 high", "\xED\xBF\xBF"};
    const auto result = run({program("win_argv_dump"), arguments, {}});
    std::vector<std::string> received;
    for (const auto& line : lines(result.out)) received.push_back(unhex(line));
    EXPECT_EQ(received, arguments);
}

TEST(Win32Process, SetReplacesAnInheritedNameOfAnyLetterCase) {
    if (!windows) GTEST_SKIP() << "environment names ignore letter case on Windows only";
    ASSERT_TRUE(caserun::platform::set_env("Win32ProcessTest_home", "inherited").ok());
    // The name differs from the inherited one only in letter case. Compared byte by byte, the two
    // would both land in the child's block.
    const auto vars = child_environment({program("win_env_dump"), {}, {{"WIN32PROCESSTEST_HOME", "C:\\homes\\one two"}}});
    (void)caserun::platform::remove_env("Win32ProcessTest_home");

    std::vector<std::pair<std::string, std::string>> matching;
    std::copy_if(vars.begin(), vars.end(), std::back_inserter(matching),
                 [](const auto& var) { return caserun::platform::env_name_equal(var.first, "win32processtest_home"); });
    // Exactly one entry may match: two would mean the inherited one stayed, none that the change
    // was lost.
    ASSERT_EQ(matching.size(), 1u);
    EXPECT_EQ(matching[0].second, "C:\\homes\\one two");
}

TEST(Win32Process, RemovalTakesAnyLetterCaseAndLaterChangesWin) {
    if (!windows) GTEST_SKIP() << "environment names ignore letter case on Windows only";
    ASSERT_TRUE(caserun::platform::set_env("WIN32PROCESSTEST_GONE", "inherited").ok());
    ASSERT_TRUE(caserun::platform::set_env("WIN32PROCESSTEST_BACK", "inherited").ok());
    caserun::platform::Command command{program("win_env_dump")};
    // Both removals are spelt in another letter case than the inherited names. The second name is
    // then set again, and since changes apply in order, that later value must be the one the child
    // sees.
    command.remove_env("win32processtest_gone")
        .remove_env("Win32ProcessTest_Back")
        .set_env("WIN32PROCESSTEST_BACK", "case value")
        .remove_env("WIN32PROCESSTEST_ABSENT");
    const auto vars = child_environment(command);
    (void)caserun::platform::remove_env("WIN32PROCESSTEST_GONE");
    (void)caserun::platform::remove_env("WIN32PROCESSTEST_BACK");

    std::vector<std::string> names;
    for (const auto& [name, value] : vars) {
        EXPECT_FALSE(caserun::platform::env_name_equal(name, "WIN32PROCESSTEST_GONE"));
        if (caserun::platform::env_name_equal(name, "WIN32PROCESSTEST_BACK")) {
            EXPECT_EQ(value, "case value");
        }
        names.push_back(name);
    }
    // The loop above passes even if the variable is absent, so the count proves that it is there,
    // and there only once.
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const auto& name) { return caserun::platform::env_name_equal(name, "WIN32PROCESSTEST_BACK"); }),
              1);
}

TEST(Win32Process, AppendsExeWhenOnlyTheNameWithItExists) {
    if (!windows) GTEST_SKIP() << "the .exe suffix is a Windows rule";
    // The path is built by hand because program() would add the suffix, and the point is that
    // spawn adds it when only the longer name exists.
    const auto result = run({std::string(TEST_PROGRAM_DIR) + "\\win_argv_dump", {"x"}, {}});
    EXPECT_TRUE(result.status.success());
    EXPECT_EQ(lines(result.out), std::vector<std::string>{"78"});
}

TEST(Win32Process, BareNameIsSearchedInTheChildPathFirst) {
    std::string dir = TEST_PROGRAM_DIR;
    // On Windows the folder is written with backslashes, the native form for a PATH entry.
    if (windows) std::replace(dir.begin(), dir.end(), '/', '\\');
    const auto result = run({"win_argv_dump", {"found"}, {{"PATH", dir}}});
    EXPECT_TRUE(result.status.success());
    // The hex is "found", the argument sent, which shows that the intended program ran and not
    // another of that name.
    EXPECT_EQ(lines(result.out), std::vector<std::string>{"666f756e64"});

    auto missing = caserun::platform::spawn({"no_such_program_anywhere_4711", {}, {}});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(caserun::platform::debug_string(missing.error()), "Error { kind: NotFound, message: \"program not found\" }");
}

TEST(Win32Process, ExitCodesKeepAllThirtyTwoBits) {
    if (!windows) GTEST_SKIP() << "POSIX exit codes have 8 bits";
    // On POSIX only the low 8 bits would remain: 3221225477 is 0xC0000005 and would arrive as 5,
    // hence the skip above.
    const auto crashed = run({program("win_exit_code"), {"3221225477"}, {}});
    EXPECT_FALSE(crashed.status.success());
    EXPECT_EQ(crashed.status.code, 3221225477u);
    EXPECT_EQ(caserun::platform::debug_string(crashed.status), "ExitStatus(ExitStatus(3221225477))");
    EXPECT_EQ(run({program("win_exit_code"), {"0"}, {}}).status.code, 0u);
}

TEST(Win32Process, RejectsNulAndProgramWithoutFileName) {
    const std::string nul("a\0b", 3);
    // One request for each place a NUL can hide: program, argument, variable name and variable
    // value.
    const std::vector<caserun::platform::Command> requests = {
        {nul, {}, {}},
        {program("win_argv_dump"), {nul}, {}},
        {program("win_argv_dump"), {}, {{nul, "x"}}},
        {program("win_argv_dump"), {}, {{"NAME", nul}}},
    };
    for (const auto& request : requests) {
        auto child = caserun::platform::spawn(request);
        ASSERT_FALSE(child.ok());
        EXPECT_EQ(caserun::platform::debug_string(child.error()),
                  "Error { kind: InvalidInput, message: \"nul byte found in provided data\" }");
    }
    // A path that ends in a separator names a folder and leaves no file name. The backslash form
    // is used on Windows only, as elsewhere a backslash is an ordinary character in a name.
    for (const std::string bad : {"", windows ? "C:\\dir\\" : "/dir/"}) {
        auto child = caserun::platform::spawn({bad, {}, {}});
        ASSERT_FALSE(child.ok());
        EXPECT_EQ(caserun::platform::debug_string(child.error()),
                  "Error { kind: InvalidInput, message: \"program path has no file name\" }");
    }
}

}  // namespace
