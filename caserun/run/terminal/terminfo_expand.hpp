// Expanding terminfo parameterized strings, such as "setaf" with a color number.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace caserun {

// A parameter or stack value: a number or a string.
using TermValue = std::variant<int, std::string>;

// Expands a capability string with up to nine parameters by the terminfo rules:
//   %%                  a "%"
//   %[[:]flags][width[.precision]][doxXs]   pop and print as printf would (flags - + # blank;
//                       - and + only after ":")
//   %c                  pop a number and print it as one byte
//   %p1 .. %p9          push a parameter (missing ones are 0)
//   %P[a-z] %P[A-Z]     pop into a variable; %g[a-z] %g[A-Z] push it (variables live for
//                       this one expansion only)
//   %'c'  %{nn}         push a character's code, push a decimal number
//   %l                  pop a string, push its length
//   %+ %- %* %/ %m      arithmetic (division by zero gives 0)
//   %& %| %^            bit operations; %= %< %> comparisons; %A %O logical and, or
//   %! %~               logical and bitwise not
//   %i                  add 1 to the first two parameters
//   %? c %t then %e else %;   conditional, with "%e c %t" chains and nesting
// Popping an empty stack gives 0 (or the empty string). A string is malformed when it has "%" at
// the end, an unknown operator, a bad parameter or variable name, an unterminated constant or a
// format without its conversion. It is too long when it would expand to more than
// kMaxTerminfoExpansion bytes, or has a width or precision beyond that: such a string is given
// up at once, before it takes the time and memory of its expansion.
inline constexpr std::size_t kMaxTerminfoExpansion = 512;

enum class ExpandProblem { None, Malformed, TooLong };

// The expanded text, or the problem that keeps the string from being expanded.
struct TermExpansion {
    std::optional<std::string> text;
    ExpandProblem problem = ExpandProblem::None;
};

TermExpansion expand_terminfo(std::string_view capability, const std::vector<TermValue>& params = {});

// Removes padding marks ("$<5>", "$<2*/>") from an expanded string: they are delays for
// slow terminals, not text to send.
std::string strip_padding(std::string_view expanded);

}  // namespace caserun
