// Reporting a failed check with the note written after it.
#include "caserun/check_note.hpp"

#include <algorithm>

#include "caserun/expectations.hpp"
#include "caserun/failure.hpp"
#include "caserun/failure_report.hpp"
#include "caserun/trace.hpp"

namespace caserun::check_detail {

void failed(bool fatal, std::string message, std::source_location where) {
    // fail() adds the trace lines itself.
    if (fatal || !try_record(failure_of(traced(message), location_text(where)))) fail(std::move(message), where);
}

std::string with_note(std::string message, std::string_view note) {
    if (note.empty()) return message;
    const std::size_t end = std::min(message.find('\n'), message.size());
    message.insert(end, ": " + std::string(note));
    return message;
}

void Ending<true>::operator=(const Note& note) && { fail(with_note(std::move(message), note.text()), where); }

void Ending<false>::operator=(const Note& note) && { failed(false, with_note(std::move(message), note.text()), where); }

}  // namespace caserun::check_detail
