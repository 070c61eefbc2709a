// Expanding terminfo parameterized strings: the operators, and real capabilities whose expected
// expansions were taken from the system's tput.
#include <random>

#include <gtest/gtest.h>

#include "caserun/run/terminal/terminfo_expand.hpp"

namespace {

using caserun::expand_terminfo;
using caserun::TermValue;

// Runs capability strings through expand_terminfo and compares the resulting text with tables of
// expected expansions, which share one checking helper. A refused string gives no text but a
// problem, and the tests keep malformed strings apart from those whose expansion would be too
// long. Padding marks pass through expansion as ordinary text, so strip_padding is called on the
// expanded result as a second step. A last test feeds random strings to both functions.
struct Case {
    std::string capability;
    std::vector<TermValue> params;
    std::string expanded;
};

// ASSERT_TRUE leaves this helper at the first capability without text, which keeps the dereference
// below valid but skips the remaining rows. The calling test itself goes on.
void expect_expansions(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        const auto expanded = expand_terminfo(c.capability, c.params).text;
        ASSERT_TRUE(expanded.has_value()) << c.capability;
        EXPECT_EQ(*expanded, c.expanded) << c.capability;
    }
}

TEST(TerminfoExpand, Operators) {
    // Operands are pushed left to right, so with {17, 5} the string "%p1%p2%-%d" gives 17 - 5 =
    // 12. A parameter that was not passed, an empty stack and a division by zero each give 0. "%i"
    // raises the first two parameters and leaves the third: {4, 9, 1} prints 5;10;1.
    expect_expansions({
        {"plain \x1b[m", {}, "plain \x1b[m"},
        {"100%%", {}, "100%"},
        {"%p1%d,%p2%d,%p9%d", {7, 8}, "7,8,0"},
        {"%p1%c", {65}, "A"},
        {"%'x'%c%{42}%d", {}, "x42"},
        {"%p1%p2%+%d %p1%p2%-%d %p1%p2%*%d %p1%p2%/%d %p1%p2%m%d", {17, 5}, "22 12 85 3 2"},
        {"%p1%{0}%/%d %p1%{0}%m%d", {9}, "0 0"},
        {"%p1%p2%&%d %p1%p2%|%d %p1%p2%^%d", {12, 10}, "8 14 6"},
        {"%p1%p2%=%d%p1%p2%<%d%p1%p2%>%d", {3, 4}, "010"},
        {"%p1%p2%A%d%p1%p2%O%d%{0}%{0}%O%d", {1, 0}, "010"},
        {"%p1%!%d %p2%!%d %p1%~%d", {0, 5}, "1 0 -1"},
        {"%i%p1%d;%p2%d;%p3%d", {4, 9, 1}, "5;10;1"},
        {"%p1%Pa%p2%PZ%gZ%d%ga%d", {1, 2}, "21"},
        {"%ga%d", {}, "0"},
        {"%p1%s|%p1%l%d", {std::string("abc")}, "abc|3"},
        {"%d%s|", {}, "0|"},
    });
}

TEST(TerminfoExpand, PrintfFormats) {
    // The colon in "%:-4d" makes the minus a flag. A precision pads with zeros and a width then
    // pads with spaces, so 4 under "%5.2d" becomes 04 and then three spaces and 04.
    expect_expansions({
        {"%p1%3d|%p1%03d|%p1%:-4d|%p1%:+d", {7}, "  7|007|7   |+7"},
        {"%p1%x %p1%X %p1%o %p1%#x %p1% d", {255}, "ff FF 377 0xff  255"},
        {"%p1%.3d|%p1%5.2d", {4}, "004|   04"},
        {"%p1%5s|%p1%:-5s|%p1%.2s", {std::string("ab")}, "   ab|ab   |ab"},
        {"%p1%-%d", {}, "0"},  // "%-" without ":" is the subtraction
    });
}

TEST(TerminfoExpand, Conditionals) {
    // A condition after "%e" works as an else-if, and one "%;" closes the whole chain. For 2 the
    // first comparison gives 0, so expansion jumps to "%e", the second comparison gives 1 and
    // "two" is printed.
    const std::string chain = "%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%eother%;";
    // Skipping a branch has to keep count of nested conditionals: with {0, 1} the inner "%e" and
    // "%;" belong to the skipped part, so the result is C and not B. In the last row the quoted
    // percent sign lies in the skipped branch, and character 37 is printed instead.
    expect_expansions({
        {"%?%p1%tyes%;", {1}, "yes"},
        {"%?%p1%tyes%;", {0}, ""},
        {"%?%p1%tyes%eno%;", {0}, "no"},
        {chain, {1}, "one"},
        {chain, {2}, "two"},
        {chain, {3}, "other"},
        {"%?%p1%t[%?%p2%tA%eB%;]%eC%;", {1, 0}, "[B]"},
        {"%?%p1%t[%?%p2%tA%eB%;]%eC%;", {0, 1}, "C"},
        {"%?%p1%t%'%'%e%{37}%c%;", {0}, "%"},
    });
}

// Expected texts were produced once with `tput -T <terminal> <capability> <params>`.
TEST(TerminfoExpand, RealCapabilitiesMatchTput) {
    // Three ranges: below 8 the number follows a 3, from 8 to 15 the number less 8 follows a 9,
    // and above that the long form is used. So 1 gives 31, 10 gives 92 and 200 gives 38;5;200.
    const std::string xterm_setaf =
        "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
    const std::string xterm_setab =
        "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
    // The attributes come out in the order of the string, not of the parameters. Parameters 1 and
    // 3 are joined by "%|", so setting both, as the first row does, writes a single 7.
    const std::string xterm_sgr =
        "%?%p9%t\x1b(0%e\x1b(B%;\x1b[0%?%p6%t;1%;%?%p5%t;2%;%?%p2%t;4%;%?%p1%p3%|%t;7%;%?%p4%t;5%;%?%p7%t;8%;m";
    const std::string linux_sgr =
        "\x1b[0;10%?%p1%t;7%;%?%p2%t;4%;%?%p3%t;7%;%?%p4%t;5%;%?%p5%t;2%;%?%p6%t;1%;m%?%p9%t\x0e%e\x0f%;";
    const std::string screen_sgr =
        "\x1b[0%?%p6%t;1%;%?%p1%t;3%;%?%p2%t;4%;%?%p3%t;7%;%?%p4%t;5%;%?%p5%t;2%;m%?%p9%t\x0e%e\x0f%;";
    expect_expansions({
        {xterm_setaf, {1}, "\x1b[31m"},
        {xterm_setaf, {10}, "\x1b[92m"},
        {xterm_setaf, {200}, "\x1b[38;5;200m"},
        {xterm_setab, {12}, "\x1b[104m"},
        {xterm_sgr, {1, 0, 1, 0, 0, 1, 0, 0, 0}, "\x1b(B\x1b[0;1;7m"},
        {xterm_sgr, {0, 1, 0, 1, 1, 0, 1, 0, 1}, "\x1b(0\x1b[0;2;4;5;8m"},
        {"\x1b(B\x1b[m", {}, "\x1b(B\x1b[m"},
        {"\x1b[%i%p1%d;%p2%dH", {4, 9}, "\x1b[5;10H"},
        {linux_sgr, {1, 0, 0, 1, 1, 1, 0, 0, 0}, "\x1b[0;10;7;5;2;1m\x0f"},
        {screen_sgr, {0, 0, 1, 0, 0, 0, 0, 0, 1}, "\x1b[0;7m\x0e"},
        {"\x1b[3%p1%dm", {2}, "\x1b[32m"},
    });
    // vt100's strings carry padding, which tput leaves out.
    EXPECT_EQ(caserun::strip_padding(*expand_terminfo("\x1b[m\x0f$<2>").text), "\x1b[m\x0f");
    // "%i" turns 4 and 9 into 5 and 10. The "$<5>" is still in the expanded text and goes only
    // when strip_padding runs.
    EXPECT_EQ(caserun::strip_padding(*expand_terminfo("\x1b[%i%p1%d;%p2%dH$<5>", {4, 9}).text), "\x1b[5;10H");
}

TEST(TerminfoExpand, PaddingIsRemovedOnlyWhereWellFormed) {
    // A padding mark may have a decimal part and end in "*", "/" or both; the text around the
    // marks closes up.
    EXPECT_EQ(caserun::strip_padding("a$<5>b$<2.5*/>c$<10/>"), "abc");
    // Marks without a number, an unclosed "$<" and a plain "$5" are ordinary text and must stay as
    // they are.
    EXPECT_EQ(caserun::strip_padding("cost $<x> and $5 $<"), "cost $<x> and $5 $<");
}

TEST(TerminfoExpand, MalformedStringsAreRefused) {
    // Some strings stop in the middle of an operator, others name a parameter or variable that
    // does not exist, such as "%p0" or "%P1", or put a non-digit into a "%{" constant. The last
    // one has a huge width but no conversion letter, so it must be reported as malformed rather
    // than too long.
    for (const std::string bad : {"%", "%p", "%p0", "%pa", "%Pz%P", "%P1", "%g!", "%'a", "%{12", "%{1x}", "%{-1}", "%z", "%:-",
                                  "%5", "%.2", "%99999999999"}) {
        const auto expanded = expand_terminfo(bad, {1});
        EXPECT_FALSE(expanded.text.has_value()) << bad;
        EXPECT_EQ(expanded.problem, caserun::ExpandProblem::Malformed) << bad;
    }
}

// Widths, precisions and outputs past the longest expansion are given up before any of the work:
// formatted, some of these took seconds and gigabytes each.
TEST(TerminfoExpand, StringsTooLongToExpandAreGivenUpAtOnce) {
    // This text fills the limit exactly, so each row below that adds even one character to it must
    // fail. The limit holds for the sum too: two fields of 300 are refused although each would fit
    // alone.
    const std::string longest(caserun::kMaxTerminfoExpansion, 'x');
    for (const std::string& huge : std::vector<std::string>{
             "%p1%1000d", "%p1%513d", "%p1%2022222221d", "%p1%99999999999999999999d", "%:-1757717778s",
             "%p1%:-2147483647d", "%p1%0999999999x", "%p1%.2000000000d", "%p1%.513o", "%p1%5.4294967296d",
             "%p1%300d%p1%300d", longest + "%p1%d", longest + "y", longest + "%%", longest + "%p1%c",
             "%?%p1%t" + longest + "%e%;%p1%d", "%'x'%511s" + longest}) {
        const auto expanded = expand_terminfo(huge, {7});
        EXPECT_FALSE(expanded.text.has_value()) << huge;
        EXPECT_EQ(expanded.problem, caserun::ExpandProblem::TooLong) << huge;
    }
    // The same limit from the inside: a field of 512 is accepted where 513 was refused, and the
    // filler less one character leaves room for the 7. Leading zeros are flags and not digits of
    // the width, so the long run of them before 3 still means a width of 3.
    expect_expansions({
        {"%p1%512d", {7}, std::string(511, ' ') + "7"},
        {"%p1%.512d", {7}, std::string(511, '0') + "7"},
        {longest.substr(1) + "%p1%d", {7}, longest.substr(1) + "7"},
        {"%p1%00000000000000000000000000003d", {7}, "007"},
        {"%p1%:-+-+-+-+-+-+-+-+-+-+-+6d|", {255}, "+255  |"},  // flags may repeat
    });
}

TEST(TerminfoExpand, ArithmeticWrapsInsteadOfOverflowing) {
    // Values are kept in 32 bits. 2147483647 + 1 comes out as the smallest negative number, and
    // 99999999999 less 23 times 4294967296 leaves 1215752191.
    expect_expansions({
        {"%{2147483647}%{1}%+%d", {}, "-2147483648"},
        {"%{99999999999}%d", {}, "1215752191"},
    });
}

// Random strings of the operators' letters: expanding them must never read out of bounds (the
// sanitizer builds watch that), and the same strings with every '%' doubled are plain text, which
// must come back unchanged.
TEST(TerminfoExpand, ArbitraryInputNeverReadsOutOfBoundsAndEscapedTextComesBack) {
    // The percent sign stands here several times so that random strings start operators often.
    const std::string alphabet = "%%%pPg'{}?te;+-*/m&|^=<>AO!~ilcdxXos:#. 0123456789aZ$<>";
    // INT32_MIN and -1 together let a random division reach the one quotient that does not fit in
    // 32 bits. The string parameter lets operators that expect a number meet text.
    const std::vector<TermValue> params = {INT32_MIN, -1, std::string("s"), 3};
    // The fixed seed gives the same strings in each run, so a failure can be repeated.
    std::mt19937 random(20240601);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        // Lengths run from 0 to 23, so the empty string is tried as well.
        const auto length = random() % 24;
        for (std::size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
        const auto expanded = expand_terminfo(text, params).text;
        if (expanded) (void)caserun::strip_padding(*expanded);

        std::string escaped;
        // "a%p" becomes "a%%p", which holds no operator any more and must expand to "a%p".
        for (const char c : text) escaped += c == '%' ? "%%" : std::string(1, c);
        // The plain text has at most 23 characters, far below the expansion limit, so a missing
        // result here can't be excused by length.
        const auto plain = expand_terminfo(escaped, params).text;
        ASSERT_TRUE(plain.has_value()) << escaped;
        EXPECT_EQ(*plain, text);
    }
}

}  // namespace
