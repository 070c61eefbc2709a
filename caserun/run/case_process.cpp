// A case in a process of its own: the run's side (start, read, judge) and the case process's side.
#include "caserun/run/case_process.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <utility>

#include "caserun/case_thread.hpp"
#include "caserun/decimal.hpp"
#include "caserun/failure_exit.hpp"
#include "caserun/failure_report.hpp"
#include "caserun/platform/console/console.hpp"
#include "caserun/platform/files/files.hpp"
#include "caserun/platform/process/exchange.hpp"
#include "caserun/platform/process/process.hpp"
#include "caserun/platform/text/debug_text.hpp"
#include "caserun/settings.hpp"

namespace caserun {
namespace {

using Clock = std::chrono::steady_clock;

// Unique within the machine for as long as it matters: the run's process id, a count and the time.
std::string new_token() {
    // The count is shared by every call in this process, so two threads that read the same clock
    // value still get different tokens.
    static std::atomic<std::uint64_t> count{0};
    return std::to_string(platform::process_id()) + "-" + std::to_string(count.fetch_add(1)) + "-" +
           std::to_string(Clock::now().time_since_epoch().count());
}

// The path is looked up at the first call and kept. A failed lookup is kept too, as an empty path,
// and is not tried again.
const std::string& this_executable() {
    static const std::string path = [] {
        auto exe = platform::current_exe();
        return exe ? std::move(exe).value() : std::string();
    }();
    return path;
}

// A case whose process could not give its own result: failed with `message`, which the reports
// show after what it printed.
CompletedCase failed_in_process(std::size_t id, const CaseDescriptor& desc, std::string message, std::string output,
                                std::chrono::nanoseconds run_time) {
    CompletedCase completed;
    completed.id = id;
    completed.desc = desc;
    // The result copies the message and the ending then takes the original by move, so this line
    // has to stay ahead of the next one.
    completed.result = CaseResult{CaseResult::Kind::failed_with_message, message, 0};
    completed.ending = failure_of(SharedText(std::move(message)), {});
    completed.captured_output = SharedText(std::move(output));
    completed.run_time = run_time;
    return completed;
}

// The length counts the value's bytes, so a value may hold blanks and line breaks without
// escaping: key "message" with value "a\nb" becomes "message 3\na\nb\n". A key must hold neither,
// because the reader ends it at the first blank.
void add_field(std::string& out, std::string_view key, std::string_view value) {
    out += key;
    out += ' ';
    out += std::to_string(value.size());
    out += '\n';
    out += value;
    out += '\n';
}

// Reads "KEY LENGTH\nBYTES\n" at the front of `bytes`, and moves past it.
std::optional<std::pair<std::string_view, std::string_view>> next_field(std::string_view& bytes) {
    const auto blank = bytes.find(' ');
    const auto line_end = bytes.find('\n');
    // A first blank behind the line end belongs to the value, which means that the header line has
    // no length.
    if (blank == std::string_view::npos || line_end == std::string_view::npos || blank > line_end) return std::nullopt;
    const ParsedDecimal length = parse_decimal(bytes.substr(blank + 1, line_end - blank - 1));
    // The length is compared with the bytes left before it is narrowed to size_t, so an oversized
    // number is refused instead of being cut down to one that fits.
    if (!length.value || *length.value > bytes.size() - line_end - 1) return std::nullopt;
    const auto size = static_cast<std::size_t>(*length.value);
    // The line break after the value must be present too; without it the field was cut off. In
    // "ending 1\n1\n" the header's line end is at 8 and the size is 1, so the closing break is at
    // 10 and the field takes all 11 bytes.
    if (line_end + 1 + size >= bytes.size() || bytes[line_end + 1 + size] != '\n') return std::nullopt;
    // Both views point into the caller's buffer, which has to outlive them; moving `bytes` forward
    // does not disturb them.
    std::pair<std::string_view, std::string_view> field{bytes.substr(0, blank), bytes.substr(line_end + 1, size)};
    bytes.remove_prefix(line_end + 2 + size);
    return field;
}

}  // namespace

// The literal is in two pieces because a hex escape takes every hex digit that follows: in one
// piece, the "ca" of the next word would become part of it.
std::string case_record_marker(std::string_view token) { return "\x1e" "caserun-case-result " + std::string(token) + "\n"; }

std::string encode_case_record(const CaseRecord& record) {
    std::string out;
    // This goes first because the decoder ignores the message, location and skip fields until it
    // has seen an ending of "1".
    add_field(out, "ending", record.ending ? "1" : "0");
    if (record.ending) {
        add_field(out, "message", record.ending->failure.message);
        add_field(out, "location", record.ending->failure.location);
        add_field(out, "payload_type", record.ending->payload_type);
        // A flag of its own tells a skip with an empty reason from no skip at all, since both
        // write an empty skip_reason.
        add_field(out, "skipped", record.ending->skip_reason ? "1" : "0");
        add_field(out, "skip_reason", record.ending->skip_reason.value_or(""));
    }
    add_field(out, "run_time_ns", std::to_string(record.run_time.count()));
    return out;
}

// Walks the fields in the order the encoder wrote them and copies each value out, so the record
// does not depend on `bytes` afterwards. A key it does not know is passed over, while a malformed
// field refuses the whole record. Reading stops at run_time_ns, so bytes that follow it are not
// looked at.
std::optional<CaseRecord> decode_case_record(std::string_view bytes) {
    CaseRecord record;
    bool whole = false;
    while (!bytes.empty()) {
        const auto field = next_field(bytes);
        if (!field) return std::nullopt;
        const auto [key, value] = *field;
        if (key == "ending" && value == "1") record.ending = CaseEnding{};
        else if (key == "message" && record.ending) record.ending->failure = failure_of(SharedText(std::string(value)), {});
        else if (key == "location" && record.ending) record.ending->failure.location = std::string(value);
        else if (key == "payload_type" && record.ending) record.ending->payload_type = std::string(value);
        else if (key == "skipped" && record.ending && value == "1") record.ending->skip_reason = std::string();
        else if (key == "skip_reason" && record.ending && record.ending->skip_reason) record.ending->skip_reason = std::string(value);
        else if (key == "run_time_ns") {
            const ParsedDecimal ns = parse_decimal(value);
            if (!ns.value) return std::nullopt;
            record.run_time = std::chrono::nanoseconds(static_cast<std::chrono::nanoseconds::rep>(*ns.value));
            whole = true;  // the last field
            break;
        }
    }
    // Running out of bytes before run_time_ns means the record was cut short between two fields,
    // and the run then treats it like no record.
    if (!whole) return std::nullopt;
    return record;
}

CompletedCase run_case_in_process(std::size_t id, const CaseDescriptor& desc, const WorkerSettings& settings) {
    const std::string token = new_token();
    platform::Command command(this_executable(), {"--exact", desc.name});
    if (!settings.capture) command.arg("--nocapture");
    // The variable is what turns the new process into a case process: run_case_table looks for it
    // before it reads any options, and a token that is not empty sends it to serve_case_process.
    command.set_env(kCaseProcessVar, token);
    platform::ExchangeLimits limits;
    // Taken before the process starts, so the time limit and `elapsed` include its start-up,
    // unlike the run time in the record.
    const auto start = Clock::now();
    if (settings.case_timeout) limits.deadline = start + *settings.case_timeout;
    // Something the case started and left running may hold its output open: that is not waited for.
    limits.exit_grace = std::chrono::seconds(5);
    auto exchange = platform::run_command(command, limits);
    const std::chrono::nanoseconds elapsed = Clock::now() - start;
    if (!exchange)
        return failed_in_process(id, desc, "the case's process could not be started: " + platform::debug_string(exchange.error()),
                                 {}, elapsed);

    std::string output = exchange.value().stdout_bytes.take();
    std::string errors = exchange.value().stderr_bytes.take();
    std::optional<CaseRecord> record;
    const std::string marker = case_record_marker(token);
    if (const auto at = output.find(marker); at != std::string::npos) {
        // Decoding comes before the cut below, because it reads a view into `output`. The cut
        // drops the marker and all that follows, also when the record cannot be decoded, so none
        // of it shows up as the case's output.
        record = decode_case_record(std::string_view(output).substr(at + marker.size()));
        output.resize(at);
    }
    if (settings.capture) {
        output += errors;  // empty: its standard error was joined to its output
    } else {
        (void)platform::write_stdout(output);
        (void)platform::write_stderr(errors);
        // The text has just been passed on, so the completed case must not carry it a second time.
        output.clear();
    }

    // How the exchange ended is judged before the record: a case stopped at its deadline fails
    // even if a whole record was read from it.
    switch (exchange.value().end) {
        // A deadline is set only when case_timeout has a value, and the message relies on that
        // when it reads the limit.
        case platform::ExchangeEnd::DeadlinePassed:
            return failed_in_process(id, desc,
                                     "the case was still running after " +
                                         std::to_string(settings.case_timeout->count()) + " seconds (" +
                                         std::string(kCaseTimeoutVar) + "), and its process tree was ended",
                                     std::move(output), elapsed);
        case platform::ExchangeEnd::HelperRefused:
            return failed_in_process(id, desc,
                                     "the case's process could not be run: " +
                                         platform::debug_string(*exchange.value().helper_error),
                                     std::move(output), elapsed);
        default: break;
    }
    // Only a missing or broken record leads to the exit status; with a whole record the status is
    // not consulted.
    if (!record)
        return failed_in_process(id, desc,
                                 "the case's process ended abnormally: status=" +
                                     platform::debug_string(exchange.value().status),
                                 std::move(output), elapsed);
    return completed_case(id, desc, std::move(record->ending), record->run_time, settings, SharedText(std::move(output)),
                          settings.capture);
}

void serve_case_process(const std::vector<std::string>& args, const std::vector<CaseEntry>& table,
                        std::string_view token) {
    std::string name;
    bool capture = true;
    for (std::size_t i = 1; i < args.size(); ++i) {
        // The word after --exact is taken as the name whatever it looks like, so a case named
        // "--nocapture" is still found and does not turn capture off.
        if (args[i] == "--exact" && i + 1 < args.size()) name = args[++i];
        else if (args[i] == "--nocapture") capture = false;
    }
    const CaseEntry* entry = nullptr;
    for (const CaseEntry& candidate : table) {
        if (candidate.desc.name == name) {
            entry = &candidate;
            break;
        }
    }
    if (entry == nullptr) {
        (void)platform::write_stderr("error: no case is named " + name + "\n");
        std::_Exit(kFailureExitStatus);
    }
    // Joined before the case's thread starts, so that nothing the case prints goes out by the
    // separate stream.
    if (capture) (void)platform::join_stderr_to_stdout();

    // A benchmark runs as a plain case runs it: its closure once.
    CaseFunction function;
    if (const auto* bench = std::get_if<BenchFunction>(&entry->function)) {
        // The closure holds a pointer into `table`, which stays valid because this function ends
        // the process and never returns to the table's owner.
        function = [bench]() -> std::optional<std::string> {
            Bencher bencher;
            bencher.measure = false;
            (*bench)(bencher);
            return std::nullopt;
        };
    } else {
        function = std::get<CaseFunction>(entry->function);
    }

    CaseRecord record;
    const auto body = [&] {
        const auto start = Clock::now();
        record.ending = call_case(function, entry->desc);
        record.run_time = Clock::now() - start;
    };
    // `body` fills `record` by reference, so the join must come before the record is encoded. When
    // no thread can be started, the case runs on this one and still gives a result.
    if (auto thread = spawn_thread(entry->desc.name, body)) thread.value().join();
    else body();

    // Text the case left in stream buffers has to go out ahead of the marker: the run reads what
    // follows the marker as the record, and _Exit gives no promise to flush. The null argument to
    // fflush covers every open C output stream.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    (void)platform::write_stdout(case_record_marker(token) + encode_case_record(record));
    // Threads the case left running, and static objects, are none of the result's business.
    std::_Exit(0);
}

}  // namespace caserun
