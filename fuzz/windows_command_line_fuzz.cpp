// Fuzzes the Windows command-line quoting: the line built for a program and its arguments, in
// UTF-16 as the child receives it and read back by a parser written from the documented rules of
// the C runtime's start-up code, gives back the program and every argument; and a line is refused
// as too long only when it has at least as many bytes as Windows takes units.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "caserun/platform/process/windows_command_line.hpp"
#include "caserun/platform/text/wtf8.hpp"

namespace {

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
}

bool is_blank(char16_t c) { return c == u' ' || c == u'\t'; }

// Splits a command line by the documented rules:
// - The program name (argv[0]) runs to the next double quote when it begins with one, else to
//   the first blank or tab; backslashes mean nothing in it.
// - The other arguments are separated by blanks and tabs outside double quotes. A double quote
//   begins or ends a quoted part of an argument, which may hold blanks; inside one, two double
//   quotes in a row stand for one literal double quote.
// - 2n backslashes followed by a double quote give n backslashes, and the quote begins or ends a
//   quoted part; 2n + 1 backslashes followed by a double quote give n backslashes and a literal
//   double quote. Backslashes not followed by a double quote are literal.
// - A line that ends inside a quoted part ends the last argument there.
std::vector<std::u16string> split_command_line(std::u16string_view line) {
    std::vector<std::u16string> args(1);
    std::size_t i = 0;
    if (i < line.size() && line[i] == u'"') {
        for (++i; i < line.size() && line[i] != u'"'; ++i) args[0] += line[i];
        if (i < line.size()) ++i;
    } else {
        for (; i < line.size() && !is_blank(line[i]); ++i) args[0] += line[i];
    }
    for (;;) {
        while (i < line.size() && is_blank(line[i])) ++i;
        if (i == line.size()) return args;
        std::u16string arg;
        bool quoted = false;
        while (i < line.size() && (quoted || !is_blank(line[i]))) {
            if (line[i] == u'\\') {
                std::size_t backslashes = 0;
                for (; i < line.size() && line[i] == u'\\'; ++i) ++backslashes;
                const bool before_quote = i < line.size() && line[i] == u'"';
                arg.append(before_quote ? backslashes / 2 : backslashes, u'\\');
                if (before_quote && backslashes % 2 == 1) {
                    arg += u'"';
                    ++i;
                }
            } else if (line[i] == u'"') {
                if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
                    arg += u'"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += line[i++];
            }
        }
        args.push_back(std::move(arg));
    }
}

// A piece of an argument: mostly the characters the rules give a meaning to, alone or in runs
// (of up to `longest_run`), sometimes any bytes.
std::string next_piece(FuzzedDataProvider& data, int longest_run) {
    static constexpr std::string_view kSpecial[] = {"\\", "\"", " ", "\t", "\n", "\v", "a", "\\\"", "\"\"",
                                                    "\xC3\xA9", "\xF0\x9F\x98\x80", "\xED\xA0\x80", "\xFF"};
    const auto kind = data.ConsumeIntegralInRange(0, 15);
    if (kind < 4) return data.ConsumeRandomLengthString(8);
    const auto piece = kSpecial[data.ConsumeIntegralInRange<std::size_t>(0, std::size(kSpecial) - 1)];
    if (kind >= 8) return std::string(piece);
    std::string run;
    for (auto n = data.ConsumeIntegralInRange(1, longest_run); n > 0; --n) run += piece;
    return run;
}

// Nothing that the start refuses before quoting: no NUL anywhere.
std::string without_nul(std::string text) {
    std::erase(text, '\0');
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    // A program path that Windows can start: a file name (no trailing separator), no double quote.
    std::string program = without_nul(data.ConsumeRandomLengthString(40));
    std::erase(program, '"');
    if (program.empty() || program.back() == '\\' || program.back() == '/') program += "p.exe";

    // One input in 32 may have runs long enough to reach the length limit; the others run fast.
    const int longest_run = data.ConsumeIntegralInRange(0, 31) == 0 ? 20000 : 16;
    // Arguments stop growing a little past the limit: beyond it every line is refused.
    constexpr std::size_t kEnough = caserun::platform::kMaxCommandLineUnits + 100;
    std::vector<std::string> arguments;
    std::size_t total = program.size();
    for (auto count = data.ConsumeIntegralInRange(0, 8); count > 0 && total < kEnough; --count) {
        std::string argument;
        for (auto pieces = data.ConsumeIntegralInRange(0, 6); pieces > 0 && total + argument.size() < kEnough; --pieces)
            argument += next_piece(data, longest_run);
        total += argument.size() + 1;
        arguments.push_back(without_nul(std::move(argument)));
    }

    const auto line = caserun::platform::windows_command_line(program, arguments);
    const std::string joined = caserun::platform::join_command_line(program, arguments);
    if (!line) {
        // A UTF-16 unit takes at least one byte.
        require(joined.size() + 1 > caserun::platform::kMaxCommandLineUnits, "only a long line is refused");
        return 0;
    }
    require(line.value() == joined, "the line is the joined line");

    const auto parsed = split_command_line(caserun::platform::utf16_from_wtf8(line.value()));
    require(parsed.size() == arguments.size() + 1, "as many arguments come back");
    require(parsed[0] == caserun::platform::utf16_from_wtf8(program), "the program comes back");
    for (std::size_t i = 0; i < arguments.size(); ++i)
        require(parsed[i + 1] == caserun::platform::utf16_from_wtf8(arguments[i]), "every argument comes back");
    return 0;
}
