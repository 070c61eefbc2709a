// A case in a process of its own (CASERUN_ISOLATION=process): the run starts this executable
// again for that one case, and the case's process sends its result back.
//
// The exchange: the run starts `EXE --exact NAME` (with `--nocapture` when capture is off) with
// CASERUN_CASE_PROCESS=TOKEN in its environment, a token new for each process. That process runs
// the case on a thread named after it, without a capture buffer of its own: while the run
// captures, its standard error is joined to its standard output, so that the run reads whatever
// the case printed (the failure report included) from one pipe, in order, as its captured output,
// also when the process ends before it could say anything else. When the case has ended, the
// process writes its result record on its standard output behind a marker holding the token:
//
//   "\x1e" "caserun-case-result " TOKEN "\n", then fields "KEY LENGTH\nBYTES\n"
//
// (ending; when there was one: message, location, payload_type, skipped, skip_reason; then
// run_time_ns) and ends with status 0.
// Whatever stands before the marker is the case's output. A process that ends without the
// record (a fault, an abort, an exit, an uncatchable failure) fails its case with "the case's
// process ended abnormally: status=" and the exit status's debug rendering; one still running
// at the case time limit has its whole process tree ended.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "caserun/case.hpp"
#include "caserun/completed_case.hpp"
#include "caserun/run/worker.hpp"

namespace caserun {

// Runs the case in a process of its own and waits for it (at most settings.case_timeout), on the
// calling thread; answers what run_case would send. With capture off, the process's output is
// handed to this process's standard output and error once it has ended.
CompletedCase run_case_in_process(std::size_t id, const CaseDescriptor& desc, const WorkerSettings& settings);

// The role of the process started for one case: runs the case `args` name (--exact NAME) from
// `table` and writes its record behind `token`'s marker, then ends the process (status 0;
// kFailureExitStatus when no case of that name exists).
[[noreturn]] void serve_case_process(const std::vector<std::string>& args, const std::vector<CaseEntry>& table,
                                     std::string_view token);

// The record, as the case's process writes it and the run reads it back.
struct CaseRecord {
    std::optional<CaseEnding> ending;
    std::chrono::nanoseconds run_time{0};
};
std::string case_record_marker(std::string_view token);
std::string encode_case_record(const CaseRecord& record);
// Nothing when `bytes` is not a whole record.
std::optional<CaseRecord> decode_case_record(std::string_view bytes);

}  // namespace caserun
