// JunitReport: the run as one single-line JUnit XML document, written when the run ends.
#include "caserun/run/report/writers/junit_report.hpp"

#include <chrono>
#include <string>
#include <vector>

#include "caserun/run/report/console_text.hpp"
#include "caserun/run/report/junit_names.hpp"
#include "caserun/run/report/time_text.hpp"
#include "caserun/run/report/xml_text.hpp"

namespace caserun {
namespace {

// Collects results as cases finish and turns them into XML only in end_run, because the opening
// testsuite element carries totals that are known only then. begin_run must come first, as it
// writes the declaration the document starts with. Testcase elements follow the order in which
// results arrived, and memory use grows with the number of results until end_run clears them.
class JunitReport final : public ReportWriter {
public:
    JunitReport(std::unique_ptr<ReportOutput> out, bool show_output, bool timed);

    platform::Result<void> begin_run(std::size_t count, std::optional<std::uint64_t> seed) override;
    platform::Result<void> case_finished(const CompletedCase& completed) override;
    platform::Result<bool> end_run(const RunTally& tally) override;

private:
    // Holds its own copies of the descriptor and result, since the completed case is only lent to
    // case_finished.
    struct Entry {
        CaseDescriptor desc;
        CaseResult result;
        std::chrono::nanoseconds run_time{0};  // 0 when times are not measured
        SharedText captured;                   // shared with the result: nothing is copied
    };

    std::unique_ptr<ReportOutput> out_;
    bool show_output_;
    bool timed_;
    std::vector<Entry> results_;
};

JunitReport::JunitReport(std::unique_ptr<ReportOutput> out, bool show_output, bool timed)
    : out_(std::move(out)), show_output_(show_output), timed_(timed) {}

platform::Result<void> JunitReport::begin_run(std::size_t, std::optional<std::uint64_t>) {
    // No line feed follows the declaration; the document's only one of its own comes after the
    // last closing tag.
    return out_->write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
}

platform::Result<void> JunitReport::case_finished(const CompletedCase& completed) {
    // A missing time and an unmeasured one both become 0, so the time attribute can be written for
    // each testcase.
    const auto time = timed_ ? completed.run_time.value_or(std::chrono::nanoseconds(0)) : std::chrono::nanoseconds(0);
    results_.push_back({completed.desc, completed.result, time, completed.captured_output});
    return {};
}

platform::Result<bool> JunitReport::end_run(const RunTally& tally) {
    // Gathered and written in pieces: a large captured output goes out as it is converted.
    ConsoleText doc(*out_, false);
    doc.text("<testsuites>");
    // The counts come from the tally, not from results_. The skipped attribute is the only trace
    // of ignored cases, which the loop below passes over.
    doc.text("<testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" failures=\"" +
             std::to_string(tally.failed) + "\" tests=\"" + std::to_string(tally.total) + "\" skipped=\"" +
             std::to_string(tally.ignored) + "\" >");

    for (const Entry& entry : results_) {
        if (entry.result.kind == CaseResult::Kind::ignored) continue;
        const auto [class_name, name] = junit_names(entry.desc);
        // Left without its closing bracket, so that a group can still be added and each branch
        // below can end it with ">" when it has content or "/>" when it has none.
        std::string start = "<testcase classname=\"" + escape_xml(class_name, kXmlAttributeReserved) + "\" name=\"" +
                            escape_xml(name, kXmlAttributeReserved) + "\" time=\"" +
                            shortest_decimal(to_seconds(entry.run_time)) + "\"";
        if (const std::string group = junit_group(entry.desc); !group.empty())
            start += " group=\"" + escape_xml(group, kXmlAttributeReserved) + "\"";
        // The captured text is fed through the CDATA writer straight into doc, without building a
        // converted copy first. finish() must run before the closing tag, so that the section ends
        // inside its element.
        const auto system_out = [&] {
            doc.text("<system-out>");
            CdataWriter cdata([&](std::string_view piece) { doc.text(piece); });
            cdata.feed(entry.captured);
            cdata.finish();
            doc.text("</system-out>");
        };
        switch (entry.result.kind) {
            case CaseResult::Kind::ok:
            case CaseResult::Kind::bench:
                // Passing cases need both some output and show_output_ to get a body.
                if (!entry.captured.empty() && show_output_) {
                    doc.text(start + ">");
                    system_out();
                    doc.text("</testcase>");
                } else {
                    doc.text(start + "/>");
                }
                break;
            case CaseResult::Kind::failed:
            case CaseResult::Kind::failed_with_message:
                doc.text(start + ">");
                if (entry.result.kind == CaseResult::Kind::failed) doc.text("<failure type=\"assert\"/>");
                else
                    doc.text("<failure message=\"" + escape_xml(entry.result.message, kXmlAttributeReserved) +
                             "\" type=\"assert\"/>");
                // A failed case's output is included whatever show_output_ says.
                if (!entry.captured.empty()) system_out();
                doc.text("</testcase>");
                break;
            case CaseResult::Kind::failed_time_limit:
                // Written whole in one go: this kind has neither a message nor a system-out
                // element.
                doc.text(start + "><failure type=\"timeout\"/></testcase>");
                break;
            // Already skipped at the top of the loop; listed so that the switch names each kind it
            // can meet.
            case CaseResult::Kind::ignored: break;
        }
    }
    doc.text("<system-out/><system-err/></testsuite></testsuites>\n");
    // Drops the kept results, and with them this report's share of the captured outputs.
    results_.clear();

    // The doc.text calls above aren't checked one by one; finish() is where a write error is
    // picked up, and it takes precedence over the verdict.
    if (auto written = doc.finish(); !written) return written.error();
    return tally.failed == 0;
}

}  // namespace

std::unique_ptr<ReportWriter> make_junit_report(std::unique_ptr<ReportOutput> out, bool show_output, bool timed) {
    return std::make_unique<JunitReport>(std::move(out), show_output, timed);
}

}  // namespace caserun
