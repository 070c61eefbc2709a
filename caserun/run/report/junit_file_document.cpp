// The JUnit file's document: a run as CI tools read it, with each failure's message and text.
#include "caserun/run/report/junit_file_document.hpp"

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
    std::string_view message;
    bool in_output;  // the captured output holds it already, in the case's failure report
};

FailureShown failure_of(const CompletedCase& completed) {
    switch (completed.result.kind) {
        case CaseResult::Kind::failed_with_message: return {"assert", completed.result.message, false};
        case CaseResult::Kind::failed_time_limit: return {"timeout", "time limit exceeded", false};
        default: break;
    }
    if (!completed.ending || completed.ending->message.empty()) return {"assert", "failed", false};
    return {"assert", completed.ending->message, completed.reported_in_output};
}

void write_failure_element(const CompletedCase& completed, const TextOut& out) {
    const FailureShown failure = failure_of(completed);
    out("<failure" + attribute("message", junit_message(failure.message)) + attribute("type", failure.type) + ">");
    // The text: the message whole (unless the captured output gives it), then the output.
    XmlTextWriter text(kXmlTextReserved, out);
    if (!failure.in_output) {
        text.feed(failure.message);
        if (!completed.captured_output.empty()) text.feed("\n\n");
    }
    text.feed(completed.captured_output);
    text.finish();
    out("</failure>");
}

// A try that failed before the last one, as a flaky case's flakyFailure or a failing case's
// rerunFailure: its message and type, the message whole as its stack trace, its output apart.
void write_rerun_element(std::string_view element, const CompletedCase& attempt, const TextOut& out) {
    const FailureShown failure = failure_of(attempt);
    out("\n      <" + std::string(element) + attribute("message", junit_message(failure.message)) +
        attribute("type", failure.type) + "><stackTrace>");
    {
        XmlTextWriter text(kXmlTextReserved, out);
        text.feed(failure.message);
        text.finish();
    }
    out("</stackTrace>");
    if (!attempt.captured_output.empty()) {
        out("<system-out>");
        XmlTextWriter text(kXmlTextReserved, out);
        text.feed(attempt.captured_output);
        text.finish();
        out("</system-out>");
    }
    out("</" + std::string(element) + ">");
}

// After a failure element, the reruns of a case that failed every try: the failure is its first
// try's, the rerunFailure elements the later ones', the last one included.
void write_failure_with_reruns(const CompletedCase& completed, const TextOut& out) {
    if (completed.failed_tries.empty()) {
        write_failure_element(completed, out);
        return;
    }
    write_failure_element(completed.failed_tries.front(), out);
    for (std::size_t i = 1; i < completed.failed_tries.size(); ++i)
        write_rerun_element("rerunFailure", completed.failed_tries[i], out);
    write_rerun_element("rerunFailure", completed, out);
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

void JunitCounts::count(const CompletedCase& completed) {
    ++tests;
    if (completed.result.is_failure()) ++failures;
    if (completed.result.kind == CaseResult::Kind::ignored) ++skipped;
}

std::string junit_file_head(const JunitSuiteInfo& suite, const JunitCounts& counts, std::chrono::nanoseconds elapsed) {
    const std::string totals = attribute("tests", std::to_string(counts.tests)) +
                               attribute("failures", std::to_string(counts.failures)) + attribute("errors", "0");
    const std::string time = attribute("time", time_value(elapsed));

    std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    head += "<testsuites" + attribute("name", suite.name) + totals + time + ">\n";
    head += "  <testsuite" + attribute("name", suite.name) + totals + attribute("skipped", std::to_string(counts.skipped)) +
            time + attribute("timestamp", suite.timestamp);
    if (!suite.hostname.empty()) head += attribute("hostname", suite.hostname);
    head += ">\n";
    return head;
}

void write_junit_testcase(const CompletedCase& completed, bool show_output, const TextOut& out) {
    const auto [class_name, name] = junit_names(completed.desc);
    out("    <testcase" + attribute("classname", class_name) + attribute("name", name) +
        attribute("time", time_value(completed.run_time.value_or(std::chrono::nanoseconds(0)))));
    if (const std::string group = junit_group(completed.desc); !group.empty()) out(attribute("group", group));
    const bool failed = completed.result.is_failure();
    const bool ignored = completed.result.kind == CaseResult::Kind::ignored;
    const bool shows_output = show_output && !completed.captured_output.empty();
    const bool flaky = completed.flaky();
    if (!failed && !ignored && !shows_output && !flaky) {
        out("/>\n");
        return;
    }
    out(">");
    if (flaky) {
        for (const CompletedCase& attempt : completed.failed_tries) write_rerun_element("flakyFailure", attempt, out);
        if (!shows_output) {
            out("\n    </testcase>\n");
            return;
        }
    }
    out("\n      ");
    if (failed) {
        write_failure_with_reruns(completed, out);
    } else if (ignored) {
        out("<skipped" + attribute("message", completed.desc.ignore_message.value_or("ignored")) + "/>");
    } else {
        out("<system-out>");
        XmlTextWriter text(kXmlTextReserved, out);
        text.feed(completed.captured_output);
        text.finish();
        out("</system-out>");
    }
    out("\n    </testcase>\n");
}

std::string junit_file_document(const JunitSuiteInfo& suite, const std::vector<CompletedCase>& results,
                                std::chrono::nanoseconds elapsed, bool show_output) {
    JunitCounts counts;
    for (const CompletedCase& completed : results) counts.count(completed);
    std::string doc = junit_file_head(suite, counts, elapsed);
    const TextOut append = [&](std::string_view piece) { doc += piece; };
    for (const CompletedCase& completed : results) write_junit_testcase(completed, show_output, append);
    doc += kJunitFileTail;
    return doc;
}

}  // namespace caserun
