// The tallies of a run and a listing.
#include "caserun/run/report/tally.hpp"

#include <utility>

namespace caserun {

// Books a finished case under its outcome, raising that outcome's count and, for failures and kept
// passes, moving the case into a list. It takes the case by value so that the move needs no copy.
// The total, filtered_out and elapsed fields are not touched here.
void RunTally::record(CompletedCase completed) {
    switch (completed.result.kind) {
        case CaseResult::Kind::ok:
            ++passed;
            // Must come before the move below, which may empty the case that flaky() reads.
            if (completed.flaky()) ++flaky;
            if (show_output) passes.push_back(std::move(completed));
            break;
        case CaseResult::Kind::failed:
        case CaseResult::Kind::failed_with_message:
            ++failed;
            failures.push_back(std::move(completed));
            break;
        case CaseResult::Kind::ignored:
            ++ignored;
            break;
        case CaseResult::Kind::bench:
            ++measured;
            break;
        case CaseResult::Kind::failed_time_limit:
            ++failed;
            time_failures.push_back(std::move(completed));
            break;
    }
}

}  // namespace caserun
