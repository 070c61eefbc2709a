// The message a tester writes after a check (`CASERUN_CHECK(ok) << "while reading " << path;`),
// and the statement every check macro expands to, which reports a failed check with it.
#pragma once

#include <optional>
#include <ostream>
#include <source_location>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "caserun/value_text.hpp"

namespace caserun::check_detail {

// Ends the case through fail() (a CHECK), or records the failure and returns (an EXPECT). Either
// way the failure message gets the calling thread's trace lines (caserun/trace.hpp).
void failed(bool fatal, std::string message, std::source_location where);

// The message with the note after its first line, "check `x` failed: <note>"; unchanged when the
// note is empty.
std::string with_note(std::string message, std::string_view note);

// What is streamed after a failed check, as std::ostream writes it.
class Note {
public:
    template <class T>
    Note& operator<<(const T& value) {
        static_assert(value_text_detail::streamable<T>,
                      "the message after a check takes what std::ostream can write: for the text a check "
                      "shows of this value, stream caserun::show(value)");
        if constexpr (value_text_detail::streamable<T>) out_ << value;
        return *this;
    }
    // Manipulators that are templates, such as std::endl.
    Note& operator<<(std::ostream& (*manipulator)(std::ostream&)) {
        out_ << manipulator;
        return *this;
    }
    std::string text() const { return out_.str(); }

private:
    std::ostringstream out_;
};

// A failed check, reported once its note is complete: the macros write
// `Ending<fatal>{message, where} = Note() << ...`, and `=` binds after every `<<`.
template <bool Fatal>
struct Ending;

template <>
struct Ending<true> {
    std::string message;
    std::source_location where;
    [[noreturn]] void operator=(const Note& note) &&;
};

template <>
struct Ending<false> {
    std::string message;
    std::source_location where;
    void operator=(const Note& note) &&;
};

}  // namespace caserun::check_detail

// The statement of every check. `verdict` is evaluated once, to the failure message or nothing.
// Only when it is a failure does the loop's body run, once: what follows the macro is evaluated,
// the `<<` operands becoming the note, and the failure is reported at the check's place (a CHECK
// throws; an EXPECT records it, and the loop ends). A loop rather than an if: it has no `else`,
// so an `else` written after the check is the caller's, with no warning.
#define CASERUN_VERDICT_(fatal, ...)                                                                \
    for (::std::optional<::std::string> caserun_failure_ = __VA_ARGS__; caserun_failure_;          \
         caserun_failure_.reset())                                                                  \
    ::caserun::check_detail::Ending<fatal>{::std::move(*caserun_failure_), ::std::source_location::current()} = \
        ::caserun::check_detail::Note()
