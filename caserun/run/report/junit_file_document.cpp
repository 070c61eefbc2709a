// The JUnit file's document: a run as CI tools read it, with each failure's message and text.
#include "caserun/run/report/junit_file_document.hpp"

#include "caserun/platform/text/text.hpp"
#include "caserun/run/report/junit_names.hpp"
#include "caserun/run/report/time_text.hpp"
#include "caserun/run/report/xml_text.hpp"

namespace caserun {
namespace {

// Seconds to the microsecond, in the form the schema's time type accepts ("0.052031"): a case
// that takes less than a millisecond still shows that it ran.
std::string time_value(std::chrono::nanoseconds duration) {
    std::string text = fixed_seconds(duration, 6);
    text.pop_back();  // the unit
    return text;
}

std::string attribute(std::string_view name, std::string_view value) {
    return " " + std::string(name) + "=\"" + escape_xml(value, kXmlAttributeReserved) + "\"";
}

struct FailureShown {
    std::string_view type;
    std::string message;
    bool in_output;  // the captured output holds it already, in the case's failure report
};

FailureShown failure_of(const CompletedCase& completed) {
    switch (completed.result.kind) {
        case CaseResult::Kind::failed_with_message: return {"assert", completed.result.message, false};
        case CaseResult::Kind::failed_time_limit: return {"timeout", "time limit exceeded", false};
        default: break;
    }
    if (!completed.ending || completed.ending->message.empty()) return {"assert", "failed", false};
    return {"assert", completed.ending->message, completed.ending->reported_in_output};
}

std::string failure_element(const CompletedCase& completed) {
    const FailureShown failure = failure_of(completed);
    const std::string captured = platform::to_text_lossy(completed.captured_output);
    std::string text;
    if (!failure.in_output) {
        text = failure.message;
        if (!captured.empty()) text += "\n\n";
    }
    text += captured;
    return "<failure" + attribute("message", junit_message(failure.message)) + attribute("type", failure.type) + ">" +
           escape_xml(text, kXmlTextReserved) + "</failure>";
}

}  // namespace

std::string junit_message(std::string_view message) {
    if (message.size() <= kJunitMessageLimit) return std::string(message);
    constexpr std::string_view kCut = "...";
    std::size_t end = kJunitMessageLimit - kCut.size();
    // Back to the first byte of the character the limit falls in.
    while (end > 0 && (static_cast<unsigned char>(message[end]) & 0xC0) == 0x80) --end;
    return std::string(message.substr(0, end)) + std::string(kCut);
}

std::string iso8601_utc(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{floor<seconds>(time - day)};
    const auto two = [](long value) { return (value < 10 ? "0" : "") + std::to_string(value); };
    return std::to_string(static_cast<int>(date.year())) + "-" + two(static_cast<unsigned>(date.month())) + "-" +
           two(static_cast<unsigned>(date.day())) + "T" + two(clock.hours().count()) + ":" +
           two(clock.minutes().count()) + ":" + two(static_cast<long>(clock.seconds().count())) + "Z";
}

std::string program_name(std::string_view path) {
    const auto slash = path.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // A leading dot starts a hidden name, not an extension.
    if (const auto dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    return std::string(name);
}

std::string junit_file_document(const JunitSuiteInfo& suite, const std::vector<CompletedCase>& results,
                                std::chrono::nanoseconds elapsed, bool show_output) {
    std::size_t failures = 0;
    std::size_t skipped = 0;
    for (const CompletedCase& completed : results) {
        if (completed.result.is_failure()) ++failures;
        if (completed.result.kind == CaseResult::Kind::ignored) ++skipped;
    }
    const std::string counts = attribute("tests", std::to_string(results.size())) +
                               attribute("failures", std::to_string(failures)) + attribute("errors", "0");
    const std::string time = attribute("time", time_value(elapsed));

    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    doc += "<testsuites" + attribute("name", suite.name) + counts + time + ">\n";
    doc += "  <testsuite" + attribute("name", suite.name) + counts + attribute("skipped", std::to_string(skipped)) +
           time + attribute("timestamp", suite.timestamp);
    if (!suite.hostname.empty()) doc += attribute("hostname", suite.hostname);
    doc += ">\n";

    for (const CompletedCase& completed : results) {
        const auto [class_name, name] = junit_names(completed.desc);
        doc += "    <testcase" + attribute("classname", class_name) + attribute("name", name) +
               attribute("time", time_value(completed.run_time.value_or(std::chrono::nanoseconds(0))));
        std::string inner;
        if (completed.result.is_failure()) {
            inner = failure_element(completed);
        } else if (completed.result.kind == CaseResult::Kind::ignored) {
            inner = "<skipped" + attribute("message", completed.desc.ignore_message.value_or("ignored")) + "/>";
        } else if (show_output && !completed.captured_output.empty()) {
            inner = "<system-out>" + escape_xml(completed.captured_output, kXmlTextReserved) +
                    "</system-out>";
        }
        if (inner.empty()) doc += "/>\n";
        else doc += ">\n      " + inner + "\n    </testcase>\n";
    }
    doc += "  </testsuite>\n</testsuites>\n";
    return doc;
}

}  // namespace caserun
