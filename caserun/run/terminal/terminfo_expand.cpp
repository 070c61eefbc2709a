// Expanding terminfo parameterized strings, such as "setaf" with a color number.
#include "caserun/run/terminal/terminfo_expand.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

namespace caserun {
namespace {

// Runs a capability as a small stack program: plain characters are copied out, and "%" operators
// push, pop, store or print values. Expander::run calls step, which tries the single operators,
// then the binary ones, then printf-like formats. Conditionals are not parsed ahead: a false test,
// or the end of a taken branch, makes skip_branch move at_ past the text not wanted. A failed step
// discards the output and returns problem_. strip_padding is a separate pass over text already
// expanded.
int wrap(unsigned value) { return static_cast<int>(value); }

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

class Expander {
public:
    // Parameters past the ninth are dropped; missing ones keep their default value.
    Expander(std::string_view text, const std::vector<TermValue>& params) : text_(text) {
        for (std::size_t i = 0; i < params_.size() && i < params.size(); ++i) params_[i] = params[i];
    }

    TermExpansion run() {
        while (at_ < text_.size()) {
            const char ch = text_[at_++];
            if (ch != '%') out_ += ch;
            else if (!step()) return {std::nullopt, problem_};
            // Checking after each step is enough: other operators add at most one character, and
            // format refuses a piece that would pass the limit before appending it.
            if (out_.size() > kMaxTerminfoExpansion) return {std::nullopt, ExpandProblem::TooLong};
        }
        return {std::move(out_), ExpandProblem::None};
    }

private:
    // One "%" operator, the "%" already read.
    bool step() {
        // at_ stays on the operator until its case has checked that the characters it needs exist,
        // so a capability cut short is malformed instead of being read past its end.
        if (at_ >= text_.size()) return false;
        const char op = text_[at_];
        switch (op) {
            case '%': ++at_; out_ += '%'; return true;
            case 'c': ++at_; out_ += static_cast<char>(static_cast<unsigned char>(pop_number())); return true;
            case 'p': {
                if (at_ + 1 >= text_.size() || text_[at_ + 1] < '1' || text_[at_ + 1] > '9') return false;
                stack_.push_back(params_[static_cast<std::size_t>(text_[at_ + 1] - '1')]);
                at_ += 2;
                return true;
            }
            case 'P':
            case 'g': {
                if (at_ + 1 >= text_.size()) return false;
                TermValue* slot = variable(text_[at_ + 1]);
                if (slot == nullptr) return false;
                if (op == 'P') *slot = pop();
                else stack_.push_back(*slot);
                at_ += 2;
                return true;
            }
            case '\'': {
                if (at_ + 2 >= text_.size() || text_[at_ + 2] != '\'') return false;
                stack_.emplace_back(static_cast<int>(static_cast<unsigned char>(text_[at_ + 1])));
                at_ += 3;
                return true;
            }
            case '{': {
                const auto close = text_.find('}', at_);
                if (close == std::string_view::npos) return false;
                int value = 0;
                for (std::size_t i = at_ + 1; i < close; ++i) {
                    if (text_[i] < '0' || text_[i] > '9') return false;
                    // Unsigned arithmetic lets a long run of digits wrap. "%{42}" goes 4, then 4 *
                    // 10 + 2 = 42; "%{}" pushes 0.
                    value = wrap(static_cast<unsigned>(value) * 10u + static_cast<unsigned>(text_[i] - '0'));
                }
                stack_.emplace_back(value);
                at_ = close + 1;
                return true;
            }
            case 'l': ++at_; stack_.emplace_back(static_cast<int>(pop_string().size())); return true;
            case 'i':
                ++at_;
                // Affects later "%p" reads only; values already pushed keep their number, and a
                // string parameter is left alone.
                for (std::size_t i = 0; i < 2; ++i)
                    if (auto* number = std::get_if<int>(&params_[i])) *number = wrap(static_cast<unsigned>(*number) + 1u);
                return true;
            case '!': ++at_; stack_.emplace_back(pop_number() == 0 ? 1 : 0); return true;
            case '~': ++at_; stack_.emplace_back(~pop_number()); return true;
            // "%?" and "%;" do nothing when executed; only skip_branch counts them, to find the
            // end of a nested conditional.
            case '?': ++at_; return true;
            case ';': ++at_; return true;
            case 't':
                ++at_;
                // In "%?%p1%{8}%<%t3%p1%d%e9%;" a parameter of 9 makes the test 0, so skipping
                // stops after "%e" and the output is "9". A parameter of 2 runs the first branch
                // and gives "32".
                if (pop_number() == 0) skip_branch(true);
                return true;
            // Execution meets "%e" after a taken branch, so everything up to the matching "%;" is
            // skipped, later else parts included.
            case 'e': ++at_; skip_branch(false); return true;
            default: break;
        }
        // Binary operators come before formats, which is why "-" and "+" need a colon to act as
        // flags: "%-" subtracts, "%:-5d" aligns left.
        if (binary(op)) {
            ++at_;
            return true;
        }
        return format();
    }

    bool binary(char op) {
        static constexpr std::string_view kBinary = "+-*/m&|^=<>AO";
        if (kBinary.find(op) == std::string_view::npos) return false;
        // The top of the stack is the right operand: "%{7}%{2}%-" gives 5.
        const int y = pop_number();
        const int x = pop_number();
        const auto ux = static_cast<unsigned>(x);
        const auto uy = static_cast<unsigned>(y);
        // Capabilities come from a database file: arithmetic wraps instead of overflowing.
        int result = 0;
        switch (op) {
            case '+': result = wrap(ux + uy); break;
            case '-': result = wrap(ux - uy); break;
            case '*': result = wrap(ux * uy); break;
            // The smallest int divided by -1 does not fit in an int, so that divisor negates in
            // unsigned arithmetic instead. A zero divisor gives 0.
            case '/': result = y == 0 ? 0 : y == -1 ? wrap(0u - ux) : x / y; break;
            case 'm': result = y == 0 || y == -1 ? 0 : x % y; break;
            case '&': result = x & y; break;
            case '|': result = x | y; break;
            case '^': result = x ^ y; break;
            case '=': result = x == y; break;
            case '<': result = x < y; break;
            case '>': result = x > y; break;
            case 'A': result = x != 0 && y != 0; break;
            case 'O': result = x != 0 || y != 0; break;
        }
        stack_.emplace_back(result);
        return true;
    }

    // %[[:]flags][width[.precision]][doxXs]
    bool format() {
        std::string flags;
        std::string_view allowed = "# ";
        if (text_[at_] == ':') {
            ++at_;
            allowed = "-+# ";
        }
        for (; at_ < text_.size() && allowed.find(text_[at_]) != std::string_view::npos; ++at_)
            if (flags.find(text_[at_]) == std::string::npos) flags += text_[at_];
        // A width written with a leading zero pads with zeros, as printf's "0" flag does.
        if (at_ < text_.size() && text_[at_] == '0') flags += '0';
        // Reads the leading zero again as a digit, which leaves the count unchanged: "03" sets the
        // zero flag and a width of 3.
        const std::size_t width = read_count();
        std::optional<std::size_t> precision;
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            precision = read_count();
        }
        if (at_ >= text_.size()) return false;
        const char conversion = text_[at_++];
        if (std::string_view("doxXs").find(conversion) == std::string_view::npos) return false;
        if (width > kMaxTerminfoExpansion || precision.value_or(0) > kMaxTerminfoExpansion) return too_long();

        std::string pattern = "%" + flags;
        if (width > 0) pattern += std::to_string(width);
        if (precision) pattern += "." + std::to_string(*precision);
        pattern += conversion;
        char buffer[kMaxTerminfoExpansion + 1];
        // The conversion letter decides which type is popped, so the argument matches what
        // snprintf reads from the pattern. A value of the other kind becomes 0 or an empty string.
        const int written = conversion == 's' ? std::snprintf(buffer, sizeof buffer, pattern.c_str(), pop_string().c_str())
                                              : std::snprintf(buffer, sizeof buffer, pattern.c_str(), pop_number());
        if (written < 0) return false;
        // snprintf returns the full length even when the buffer was too small, so cut text is
        // caught before it is appended.
        const auto length = static_cast<std::size_t>(written);
        if (length > kMaxTerminfoExpansion || out_.size() + length > kMaxTerminfoExpansion) return too_long();
        out_.append(buffer, length);
        return true;
    }

    // The decimal digits here as a count; past the longest expansion it stops growing, so that
    // no width overflows.
    std::size_t read_count() {
        std::size_t count = 0;
        for (; at_ < text_.size() && is_digit(text_[at_]); ++at_)
            count = std::min(count * 10 + static_cast<std::size_t>(text_[at_] - '0'), kMaxTerminfoExpansion + 1);
        return count;
    }

    bool too_long() {
        problem_ = ExpandProblem::TooLong;
        return false;
    }

    // Skips to just after the matching "%;" or, when stop_at_else, after a matching "%e".
    void skip_branch(bool stop_at_else) {
        int depth = 0;
        while (at_ < text_.size()) {
            if (text_[at_++] != '%' || at_ >= text_.size()) continue;
            const char op = text_[at_++];
            if (op == '\'') {
                // Steps over the quoted character and its closing quote, so a "%" there is not
                // read as an operator. This may put at_ past the end, which simply ends both
                // loops.
                at_ += 2;
            } else if (op == '{') {
                const auto close = text_.find('}', at_);
                at_ = close == std::string_view::npos ? text_.size() : close + 1;
            } else if (op == '?') {
                ++depth;
            } else if (op == ';') {
                // depth counts conditionals opened within the skipped text; their "%;" must not
                // end the skip.
                if (depth == 0) return;
                --depth;
            } else if (op == 'e' && depth == 0 && stop_at_else) {
                return;
            }
        }
    }

    // Both sets of variables belong to the Expander, so no value outlasts one expand_terminfo
    // call.
    TermValue* variable(char name) {
        if (name >= 'a' && name <= 'z') return &dynamic_[static_cast<std::size_t>(name - 'a')];
        if (name >= 'A' && name <= 'Z') return &static_[static_cast<std::size_t>(name - 'A')];
        return nullptr;
    }

    TermValue pop() {
        // An empty stack yields 0 instead of an error, so operators need no check of their own.
        if (stack_.empty()) return 0;
        TermValue value = std::move(stack_.back());
        stack_.pop_back();
        return value;
    }
    int pop_number() {
        const TermValue value = pop();
        const auto* number = std::get_if<int>(&value);
        return number != nullptr ? *number : 0;
    }
    std::string pop_string() {
        TermValue value = pop();
        auto* text = std::get_if<std::string>(&value);
        return text != nullptr ? std::move(*text) : std::string();
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::string out_;
    std::array<TermValue, 9> params_{};
    std::array<TermValue, 26> dynamic_{};
    std::array<TermValue, 26> static_{};
    std::vector<TermValue> stack_;
    ExpandProblem problem_ = ExpandProblem::Malformed;  // why a step failed, unless it said too long
};

}  // namespace

TermExpansion expand_terminfo(std::string_view capability, const std::vector<TermValue>& params) {
    return Expander(capability, params).run();
}

// Drops delay marks, so "a$<5>b" becomes "ab". A mark without a leading digit or a closing ">" is
// copied as ordinary text, one character at a time from its "$".
std::string strip_padding(std::string_view expanded) {
    std::string out;
    std::size_t at = 0;
    while (at < expanded.size()) {
        if (expanded.compare(at, 2, "$<") == 0) {
            // $<digits[.digit][*][/]>
            std::size_t end = at + 2;
            const std::size_t digits_start = end;
            while (end < expanded.size() && is_digit(expanded[end])) ++end;
            bool valid = end > digits_start;
            if (valid && end < expanded.size() && expanded[end] == '.') {
                ++end;
                while (end < expanded.size() && is_digit(expanded[end])) ++end;
            }
            while (valid && end < expanded.size() && (expanded[end] == '*' || expanded[end] == '/')) ++end;
            if (valid && end < expanded.size() && expanded[end] == '>') {
                at = end + 1;
                continue;
            }
        }
        out += expanded[at++];
    }
    return out;
}

}  // namespace caserun
