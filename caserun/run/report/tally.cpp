// The outcome of a case and the tallies of a run and a listing.
#include "caserun/run/report/results.hpp"

namespace caserun {

void RunTally::record(CompletedCase completed) {
    std::pair<CaseDescriptor, std::string> entry{std::move(completed.desc), std::move(completed.stdout_bytes)};
    switch (completed.result.kind) {
        case CaseResult::Kind::ok:
            ++passed;
            passes.push_back(std::move(entry));
            break;
        case CaseResult::Kind::failed:
            ++failed;
            failures.push_back(std::move(entry));
            break;
        case CaseResult::Kind::failed_with_message:
            ++failed;
            entry.second += "note: " + completed.result.message;
            failures.push_back(std::move(entry));
            break;
        case CaseResult::Kind::ignored:
            ++ignored;
            break;
        case CaseResult::Kind::bench:
            ++measured;
            break;
        case CaseResult::Kind::failed_time_limit:
            ++failed;
            time_failures.push_back(std::move(entry));
            break;
    }
}

}  // namespace caserun
